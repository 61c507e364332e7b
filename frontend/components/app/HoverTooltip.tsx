import { cloneElement, forwardRef, useEffect, useId, useRef, useState, type CSSProperties, type MouseEvent, type MutableRefObject, type ReactElement, type ReactNode, type Ref } from 'react';
import { createPortal } from 'react-dom';
import { Tooltip, type TooltipProps } from 'antd';

/** The library's own delays, in ms, before a hover tooltip shows and before it hides. */
export const SHOW_DELAY_MS = 100;
export const HIDE_DELAY_MS = 100;

export interface HoverTooltipProps {
  title: ReactNode;
  placement?: TooltipProps['placement'];
  /** One element that takes mouse handlers and passes them to its DOM element (as the library's tooltip needs too). */
  children: ReactElement<Record<string, unknown> & { 'aria-describedby'?: string }>;
}

// An empty box the pointer passes through, laid over the element for the popup to align on.
const ANCHOR: CSSProperties = { position: 'fixed', pointerEvents: 'none' };

interface Shown {
  open: boolean;
  /** The element's box when the tooltip last opened, in viewport coordinates. */
  box: { left: number; top: number; width: number; height: number };
}

/**
 * A hover tooltip that costs three hooks until the pointer first rests on its element. The
 * library's tooltip keeps a popup trigger (some thirty hooks, a size observer and context
 * providers) mounted around each element from the start: the first screen had a score of them
 * (nearly a third of its hooks), one more per row of the parameters table. Here the element is
 * drawn as it is, with two mouse handlers; the library's tooltip is made at the first hover,
 * anchored on a box laid over the element, in a portal, so the element keeps its place in the tree
 * (wrapping it then would draw it anew under the pointer) and no sibling joins it in its parent. It
 * looks and reads as the library's: same popup, same delays, and the element is described by the
 * popup (aria-describedby), which the dialog helpers also follow. The box is read each time the
 * tooltip opens; a tooltip already open does not follow its element, and the pointer on the popup
 * itself does not keep it open (nothing in these tooltips is meant to be reached).
 */
export const HoverTooltip = forwardRef<HTMLElement, HoverTooltipProps & PassedProps>(function HoverTooltip({ title, placement, children, ...passed }, ref) {
  const [shown, setShown] = useState<Shown | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const id = useId();
  const clear = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => clear, []);

  const onMouseEnter = (event: MouseEvent<HTMLElement>) => {
    const element = event.currentTarget;
    clear();
    timer.current = setTimeout(() => {
      timer.current = null;
      // Read when it opens: the element may have moved since the tooltip last showed.
      const { left, top, width, height } = element.getBoundingClientRect();
      setShown({ open: true, box: { left, top, width, height } });
    }, SHOW_DELAY_MS);
  };
  const onMouseLeave = () => {
    clear();
    timer.current = setTimeout(() => {
      timer.current = null;
      setShown((s) => (s && s.open ? { ...s, open: false } : s));
    }, HIDE_DELAY_MS);
  };

  const element = cloneElement(children, {
    ...childProps(children.props, passed, { onMouseEnter, onMouseLeave }),
    'aria-describedby': shown && title ? id : children.props['aria-describedby'],
    ref: mergeRefs(ref, (children as { ref?: Ref<HTMLElement> }).ref),
  });
  return (
    <>
      {element}
      {shown &&
        createPortal(
          <Tooltip title={title} placement={placement} open={shown.open} id={id}>
            <span className="hover-tooltip-anchor" style={{ ...ANCHOR, ...shown.box }} />
          </Tooltip>,
          document.body,
        )}
    </>
  );
});

type Handler = (event: never) => void;

/**
 * What a popup around the tooltip (a menu opened by a click on the element) gives the tooltip to
 * pass on, as the library's tooltip passes it: these handlers, and a class name.
 */
const PASSED_EVENTS = ['onContextMenu', 'onClick', 'onMouseDown', 'onTouchStart', 'onMouseEnter', 'onMouseLeave', 'onFocus', 'onBlur'] as const;
type PassedProps = Partial<Record<(typeof PASSED_EVENTS)[number], Handler>> & { className?: string };

/** The element's handlers with the tooltip's and the passed ones after its own; the class names joined. */
export function childProps(own: Record<string, unknown>, passed: PassedProps, tooltip: Partial<Record<(typeof PASSED_EVENTS)[number], Handler>>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const name of PASSED_EVENTS) {
    const handlers = [own[name], tooltip[name], passed[name]].filter((h): h is (...args: unknown[]) => void => typeof h === 'function');
    if (handlers.length === 1) out[name] = handlers[0];
    else if (handlers.length > 1) out[name] = (...args: unknown[]) => handlers.forEach((h) => h(...args));
  }
  if (passed.className) out.className = [own.className, passed.className].filter(Boolean).join(' ');
  return out;
}

function mergeRefs<T>(...refs: (Ref<T> | undefined)[]): Ref<T> | undefined {
  const set = refs.filter((r): r is NonNullable<Ref<T>> => r != null);
  if (set.length < 2) return set[0];
  return (value: T | null) => {
    for (const r of set) {
      if (typeof r === 'function') r(value);
      else (r as MutableRefObject<T | null>).current = value;
    }
  };
}
