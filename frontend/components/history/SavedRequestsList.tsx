// The saved requests: search, sort, tag and favourite filters, and per card load, star and delete.
import { memo, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Badge, Button, Card, Dropdown, Empty, Input, Space, Tag, Typography, message } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
import { ClockCircleOutlined, DeleteOutlined, SearchOutlined, SortAscendingOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { deleteSavedRequest, markRequestUsed, toggleSavedRequestFavorite, selectFavoriteIds, selectSavedRequests } from '../../store/favoritesSlice';
import { loadRequest } from '../../store/requestSlice';
import { useEditorLoader } from '../request/useEditorLoader';
import type { SavedRequest } from '../../store/records';
import { filterSavedRequests, hasSavedRequestFilter, savedMethodColor, savedRequestTags, type SavedRequestSort } from './savedRequestRules';
import { shownText } from '../app/shownText';
import { FALLBACK_VIEW_HEIGHT, cardHeights, cardWindow, type CardAnchor } from './cardWindow';
import { confirmInBox, useAppModal } from '../app/appDialogs';

const { Text, Title } = Typography;

export interface SavedRequestsListProps {
  className?: string;
  onSelect?: (saved: SavedRequest) => void;
}

const SORT_LABELS: Record<SavedRequestSort, string> = {
  name: 'Sort by name',
  lastUsed: 'Sort by last used',
  createdAt: 'Sort by created date',
};

export function SavedRequestsList({ className, onSelect }: SavedRequestsListProps) {
  const dispatch = useAppDispatch();
  const savedRequests = useAppSelector(selectSavedRequests);
  const favoriteIds = useAppSelector(selectFavoriteIds);
  const dark = useAppSelector(selectTheme) === 'dark';

  const [searchText, setSearchText] = useState('');
  const [tag, setTag] = useState<string | null>(null);
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [sortBy, setSortBy] = useState<SavedRequestSort>('lastUsed');

  const tags = useMemo(() => savedRequestTags(savedRequests), [savedRequests]);
  const filters = { searchText, tag, favoritesOnly, sortBy };
  const shown = filterSavedRequests(savedRequests, filters);

  const modal = useAppModal();
  const loadIntoEditor = useEditorLoader();
  // Loaded unlinked, as from history: a Save then never writes over the item opened before.
  const load = async (saved: SavedRequest) => {
    const loaded = await loadIntoEditor(() => {
      dispatch(markRequestUsed(saved.id));
      dispatch(loadRequest(saved.request));
    });
    if (!loaded) return;
    onSelect?.(saved);
    void message.success(`Loaded request: ${shownText(saved.name)}`);
  };

  const confirmDelete = (saved: SavedRequest) =>
    confirmInBox(modal, {
      title: 'Delete Request',
      content: `Are you sure you want to delete "${shownText(saved.name)}"?`,
      okText: 'Delete',
      okType: 'danger',
      onOk: () => {
        dispatch(deleteSavedRequest(saved.id));
        void message.success(`Request "${shownText(saved.name)}" deleted`);
      },
    });

  // The cards keep these handlers from one drawing to the next; each call goes to the latest render's.
  const latest = useRef({ load, confirmDelete });
  latest.current = { load, confirmDelete };
  const handlers = useMemo<CardHandlers>(
    () => ({
      onLoad: (saved) => void latest.current.load(saved),
      onToggleFavorite: (id) => dispatch(toggleSavedRequestFavorite(id)),
      onDelete: (saved) => latest.current.confirmDelete(saved),
      onTag: setTag,
    }),
    [dispatch],
  );

  return (
    <div className={['favorites-panel', className].filter(Boolean).join(' ')} style={{ display: 'flex', flexDirection: 'column', gap: 8, height: '100%', minHeight: 0 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', flexShrink: 0 }}>
        <Title level={5} style={{ margin: 0 }}>
          {favoritesOnly ? 'Favorites' : 'Saved Requests'}
        </Title>
        <Dropdown
          trigger={['click']}
          menu={{
            selectable: true,
            selectedKeys: [sortBy],
            items: (Object.keys(SORT_LABELS) as SavedRequestSort[]).map((k) => ({ key: k, label: SORT_LABELS[k] })),
            onClick: ({ key }) => setSortBy(key as SavedRequestSort),
          }}
        >
          <Button type="text" size="small" aria-label="Sort" icon={<SortAscendingOutlined />} />
        </Dropdown>
      </div>
      <Input
        placeholder="Search requests..."
        prefix={<SearchOutlined />}
        allowClear
        value={searchText}
        onChange={(e) => setSearchText(e.target.value)}
        style={{ flexShrink: 0 }}
      />
      <div style={{ display: 'flex', gap: 6, overflowX: 'auto', paddingBottom: 2, flexShrink: 0 }}>
        <Badge count={favoriteIds.length} size="small">
          <Button size="small" type={favoritesOnly ? 'primary' : 'default'} icon={<StarOutlined />} onClick={() => setFavoritesOnly((v) => !v)}>
            Favorites
          </Button>
        </Badge>
        <Button size="small" type={tag === null ? 'primary' : 'default'} onClick={() => setTag(null)}>
          All Tags
        </Button>
        {tags.map((t) => (
          <Button key={t} size="small" type={tag === t ? 'primary' : 'default'} onClick={() => setTag(t)}>
            {t}
          </Button>
        ))}
      </div>
      {shown.length === 0 ? (
        <Empty description={hasSavedRequestFilter(filters) ? 'No requests match your filters' : 'No saved requests found'} />
      ) : (
        <SavedCardList
          shown={shown}
          renderCard={(saved) => <SavedCard saved={saved} dark={dark} handlers={handlers} />}
        />
      )}
    </div>
  );
}

interface CardHandlers {
  onLoad: (saved: SavedRequest) => void;
  onToggleFavorite: (id: string) => void;
  onDelete: (saved: SavedRequest) => void;
  onTag: (tag: string) => void;
}

// The space below each card is its slot's (see SavedCardList), so that a card's measured height includes it.
const LIGHT_CARD = { borderColor: '#f0f0f0', background: '#fff' };
const DARK_CARD = { borderColor: '#424242', background: '#1f1f1f' };

/** One saved request's card; drawn again only when its request or the theme changes. */
const SavedCard = memo(function SavedCard({ saved, dark, handlers }: { saved: SavedRequest; dark: boolean; handlers: CardHandlers }) {
  return (
    <Card size="small" className="saved-request-card" style={dark ? DARK_CARD : LIGHT_CARD}>
      <div style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
            <Tag color={savedMethodColor(saved.request?.method)}>{saved.request?.method}</Tag>
            <Text strong ellipsis>
              {shownText(saved.name)}
            </Text>
            {saved.isFavorite && <StarFilled style={{ color: '#faad14' }} />}
          </div>
          <Text ellipsis style={{ display: 'block', color: '#888' }} title={shownText(saved.request?.url)}>
            {shownText(saved.request?.url)}
          </Text>
          {saved.description && (
            <Text type="secondary" style={{ display: 'block' }}>
              {shownText(saved.description)}
            </Text>
          )}
          {(saved.tags ?? []).length > 0 && (
            <div style={{ marginTop: 4 }}>
              {saved.tags.map((t) => (
                <Tag key={t} className="clickable-tag" style={{ cursor: 'pointer' }} onClick={() => handlers.onTag(t)}>
                  {t}
                </Tag>
              ))}
            </div>
          )}
          <Text style={{ fontSize: 12, color: '#888' }}>
            <ClockCircleOutlined /> Last used: {new Date(saved.lastUsed).toLocaleString()}
          </Text>
        </div>
        <Space direction="vertical" size={4}>
          <HoverTooltip title="Load this request">
            <Button type="primary" size="small" onClick={() => handlers.onLoad(saved)}>
              Load
            </Button>
          </HoverTooltip>
          <HoverTooltip title={saved.isFavorite ? 'Remove from favorites' : 'Add to favorites'}>
            <Button
              size="small"
              aria-label={saved.isFavorite ? 'Remove from favorites' : 'Add to favorites'}
              icon={saved.isFavorite ? <StarFilled style={{ color: '#faad14' }} /> : <StarOutlined />}
              onClick={() => handlers.onToggleFavorite(saved.id)}
            />
          </HoverTooltip>
          <HoverTooltip title="Delete request">
            <Button size="small" danger aria-label="Delete request" icon={<DeleteOutlined />} onClick={() => handlers.onDelete(saved)} />
          </HoverTooltip>
        </Space>
      </div>
    </Card>
  );
});

/** The space between two cards. */
const CARD_GAP = 16;

/**
 * The cards in a box of their own that scrolls: only the cards in view (and a few beyond each edge)
 * exist, with empty space of the others' height around them, so that a team's thousands of saved
 * requests draw as fast as ten. Each drawn card's height is measured and kept; the card holding the
 * focus stays drawn while it is scrolled away, so the keyboard never loses its place.
 */
function SavedCardList({ shown, renderCard }: { shown: SavedRequest[]; renderCard: (saved: SavedRequest) => ReactNode }) {
  const boxRef = useRef<HTMLDivElement>(null);
  const measured = useRef(new Map<string, number>());
  const [, setMeasuredVersion] = useState(0);
  const [scrollTop, setScrollTop] = useState(0);
  const [box, setBox] = useState({ width: 0, height: 0 });
  const [focusedId, setFocusedId] = useState<string | null>(null);

  // The box's size is known before the first paint and followed as the panel is resized; a new
  // width re-flows every card, so what was measured at the old one is dropped.
  useLayoutEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const read = () => {
      const next = { width: el.clientWidth, height: el.clientHeight };
      setBox((old) => {
        if (old.width === next.width && old.height === next.height) return old;
        if (old.width !== next.width) measured.current.clear();
        return next;
      });
    };
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const ids = useMemo(() => shown.map((s) => s.id), [shown]);
  const heights = cardHeights(ids, measured.current);
  const kept = focusedId === null ? -1 : ids.indexOf(focusedId);

  // The card at the top of the view, where it starts and how far the view's top lies below it. A
  // card measured at another height than the one assumed for it moves everything below it, and a
  // new measure changes the height assumed for every card not yet drawn (hundreds of them above
  // the view near the end of a long list): the cards drawn are chosen around this card, and the
  // view is moved by as much as this card moved, so that what the user looks at stays where it is
  // (a scroll made meanwhile is kept: only the card's own move is added to it). A view at the end
  // of the list stays at its end.
  const anchor = useRef<{ id: string; top: number; offset: number; atEnd: boolean } | null>(null);
  const readAnchor = () => {
    const el = boxRef.current;
    anchor.current = null;
    if (!el) return;
    const atEnd = el.scrollTop > 0 && el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
    for (const slot of el.querySelectorAll<HTMLElement>(':scope > [data-saved-id]')) {
      if (slot.offsetTop + slot.offsetHeight > el.scrollTop) {
        // Only a card in view holds it: after a jump the cards drawn before lie far away.
        if (slot.offsetTop < el.scrollTop + el.clientHeight) anchor.current = { id: slot.dataset.savedId!, top: slot.offsetTop, offset: el.scrollTop - slot.offsetTop, atEnd };
        return;
      }
    }
  };
  // Another search, filter or order is another list: its view starts afresh.
  const listKey = ids.join('\n');
  const anchoredList = useRef(listKey);
  if (anchoredList.current !== listKey) {
    anchoredList.current = listKey;
    anchor.current = null;
  }
  const held = anchor.current;
  const heldIndex = held ? ids.indexOf(held.id) : -1;
  const heldAt: CardAnchor | null = held?.atEnd ? 'end' : held && heldIndex >= 0 ? { index: heldIndex, offset: held.offset } : null;
  const { spans } = cardWindow({
    heights,
    scrollTop,
    viewHeight: box.height > 0 ? box.height : FALLBACK_VIEW_HEIGHT,
    keep: kept >= 0 ? kept : null,
    anchor: heldAt,
  });

  // After each drawing: the view follows its anchor card, then every drawn card's height (slot
  // included) is kept; another drawing follows only when one has changed.
  useLayoutEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const at = anchor.current;
    const slot = at ? el.querySelector<HTMLElement>(`:scope > [data-saved-id="${CSS.escape(at.id)}"]`) : null;
    if (at?.atEnd) {
      const end = el.scrollHeight - el.clientHeight;
      if (Math.abs(el.scrollTop - end) >= 1) el.scrollTop = end;
    } else if (at && slot && Math.abs(slot.offsetTop - at.top) >= 1) {
      el.scrollTop += slot.offsetTop - at.top;
    }
    readAnchor();
    let changed = false;
    for (const card of el.querySelectorAll<HTMLElement>(':scope > [data-saved-id]')) {
      const id = card.dataset.savedId!;
      const h = card.offsetHeight;
      if (h > 0 && measured.current.get(id) !== h) {
        measured.current.set(id, h);
        changed = true;
      }
    }
    if (changed) setMeasuredVersion((v) => v + 1);
  });

  const slots: ReactNode[] = [];
  spans.forEach((span, n) => {
    if (span.kind === 'gap') {
      slots.push(<div key={`gap-${n}`} aria-hidden style={{ height: span.height }} />);
      return;
    }
    for (let i = span.from; i < span.to; i++) {
      const saved = shown[i];
      slots.push(
        <div
          key={saved.id}
          role="listitem"
          aria-setsize={shown.length}
          aria-posinset={i + 1}
          data-saved-id={saved.id}
          style={{ paddingBottom: CARD_GAP }}
        >
          {renderCard(saved)}
        </div>,
      );
    }
  });

  return (
    <div
      ref={boxRef}
      role="list"
      className="saved-requests-scroll"
      style={{ flex: 1, minHeight: 120, overflowY: 'auto', position: 'relative' }}
      onScroll={(e) => {
        readAnchor();
        setScrollTop(e.currentTarget.scrollTop);
      }}
      onFocus={(e) => {
        const slot = (e.target as HTMLElement).closest<HTMLElement>('[data-saved-id]');
        setFocusedId(slot?.dataset.savedId ?? null);
      }}
      onBlur={(e) => {
        // The window going to the background takes the focus from the page but leaves it on
        // the card, where it comes back with the window: the card stays drawn.
        const to = e.relatedTarget instanceof Node ? e.relatedTarget : e.currentTarget.ownerDocument.activeElement;
        if (!to || !e.currentTarget.contains(to)) setFocusedId(null);
      }}
    >
      {slots}
    </div>
  );
}

export default SavedRequestsList;
