// The component library writes each component's style sheet at run time, the first time the
// component renders: at start-up that was about a third of the first render (generating some
// 330 kB of rules and inserting them one sheet at a time). For the default light theme the build
// renders the first screen's components once and writes their rules into a static style sheet; the
// library finds each component's rules there (through the path map the sheet carries) and neither
// generates nor inserts them again. Other themes, and components not listed here, keep the run-time
// path, so a missing entry costs time, never looks.
//
// The collection runner's dialog draws components the first screen does not: generating their
// rules while a run started held back its first requests. Their rules go into a second sheet that
// the page links once it has loaded (laterStyles.ts), so that start-up does not read them; the
// path map of the first sheet names them too, as the library reads the map only once, at start.
//
// Dialogs draw components the first screen does not (a question's own layout, a collapsible
// section, a text area, a tree of choices...): the first dialog of a session generated
// their rules and inserted them into the page, and the web view rebuilt all the page's style rules
// for each sheet inserted, which held the window for a few hundred milliseconds under load when
// that dialog opened. Their rules go into the later sheet too, which the page links once the first
// screen is drawn, long before a person can open a dialog.
//
// Build-time code: runs in Node from the Vite configuration, never in the page.

import { createElement, Fragment, type Context, type ReactElement } from 'react';
import { renderToString } from 'react-dom/server';
import { StyleProvider, createCache, extractStyle } from '@ant-design/cssinjs';
import {
  Alert,
  Badge,
  Button,
  Card,
  Checkbox,
  Collapse,
  ConfigProvider,
  Descriptions,
  Divider,
  Drawer,
  Dropdown,
  Empty,
  Form,
  Input,
  InputNumber,
  Layout,
  Menu,
  Modal,
  Popover,
  Progress,
  Radio,
  Result,
  Select,
  Slider,
  Space,
  Spin,
  Statistic,
  Switch,
  Table,
  Tabs,
  Tag,
  Timeline,
  Tooltip,
  TreeSelect,
  Typography,
  Upload,
  message,
  type ThemeConfig,
} from 'antd';
// The library's sheet of a confirmation's layout, which only its confirmation draws.
import confirmStyleModule from 'antd/lib/modal/style/confirm';

// What a drop-down menu tells the menu it draws (its class prefix, no rules of the menu's own).
import menuOverrideModule from 'antd/lib/menu/OverrideContext';

// Modules of the library's own build: loaded as modules (the page's tests) or as scripts (the build).
const defaultOf = <T,>(m: T): T => (m as unknown as { default?: T }).default ?? m;
const confirmStyle = defaultOf(confirmStyleModule) as unknown as (props: { prefixCls: string }) => null;
const MenuOverride = defaultOf(menuOverrideModule) as unknown as Context<{ prefixCls: string; mode: 'vertical'; selectable: boolean } | null>;

/** Components whose rules the first screen needs (each rendered once; their sub-parts follow). */
function firstScreen(): ReactElement {
  const child = createElement('span');
  return createElement(
    Fragment,
    null,
    createElement(Layout, null, createElement(Layout.Header), createElement(Layout.Content)),
    createElement(Typography.Title, { level: 4 }, 'title'),
    createElement(Typography.Text, null, 'text'),
    createElement(Button, null, 'button'),
    createElement(Tooltip, { title: 'tip' }, child),
    createElement(Popover, { content: 'pop' }, child),
    createElement(Dropdown, { menu: { items: [] } }, child),
    // The menu a drop-down draws once opened: its rules are the drop-down's, and the sheet the
    // menu registers is empty, but a first opening inserted it, and the web view rebuilt all the
    // page's style rules for it. Named in the map, it is not inserted.
    createElement(MenuOverride.Provider, { value: { prefixCls: 'ant-dropdown-menu', mode: 'vertical', selectable: false } }, createElement(Menu, { items: [{ key: 'a', label: 'a' }] })),
    createElement(Input),
    createElement(Input.Search),
    createElement(Space.Compact, null, createElement(Input)),
    createElement(Select),
    createElement(Tabs, { items: [{ key: 'a', label: 'a' }] }),
    createElement(Table, { columns: [], dataSource: [] }),
    createElement(Empty),
    createElement(Spin),
    createElement(Badge, { count: 1 }, child),
    createElement(Alert, { message: 'alert' }),
    createElement(Divider),
    createElement(Tag, null, 'tag'),
    createElement(Space, null, child),
    createElement(Modal, { open: true }),
    // The editor's rows (their check boxes) and its body and auth tabs (radio buttons) may be on
    // the first screen; many dialogs draw them too.
    createElement(Checkbox, null, 'check'),
    createElement(Radio.Group, { options: ['a'] }),
    createElement(Radio.Group, { options: ['a'], optionType: 'button' }),
    createElement(Drawer, { open: true }),
    // The toasts' rules (the library's own panel of a toast, which has the same rules).
    createElement(message._InternalPanelDoNotUseOrYouWillBeFired, { type: 'success', content: 'toast' }),
  );
}

/** The collection runner's dialog: its options, its progress and its results. */
function collectionRunner(): ReactElement {
  return createElement(
    Fragment,
    null,
    createElement(Form, { layout: 'vertical' }, createElement(Form.Item, { label: 'label' }, createElement(InputNumber))),
    createElement(Switch),
    createElement(Progress, { percent: 50, status: 'active' }),
    createElement(Statistic, { title: 'title', value: 1 }),
    createElement(Result, { status: 'success', title: 'title' }),
    createElement(Result, { status: 'warning', title: 'title' }),
    createElement(Timeline, { items: [{ key: 'a', children: 'a' }] }),
    // A tag with a status colour has rules of its own.
    createElement(Tag, { color: 'success' }, 'tag'),
  );
}

/**
 * What the dialogs draw that the first screen does not: a question's own layout (the rules the
 * library's confirmation adds to a dialog's; the confirmation itself is drawn only by a call), and
 * the components of their contents.
 */
function dialogParts(): ReactElement {
  return createElement(
    Fragment,
    null,
    createElement(confirmStyle, { prefixCls: 'ant-modal' }),
    // A confirmation is drawn in a theme of its own, inside the app's: the icons' base rules under the app's theme.
    createElement(ConfigProvider, null, createElement('span')),
    createElement(Collapse, { items: [{ key: 'a', label: 'a', children: 'a' }] }),
    createElement(Input.TextArea),
    createElement(Card, { size: 'small', title: 'title' }, 'card'),
    createElement(Descriptions, { items: [{ key: 'a', label: 'a', children: 'a' }] }),
    createElement(TreeSelect),
    createElement(Slider),
    createElement(Upload.Dragger),
  );
}

export interface StartStyles {
  /** The first screen's rules, and the path map of both sheets. */
  start: string;
  /** The rules of the components drawn later (the runner's, the dialogs'), without a map. */
  later: string;
}

const CACHE_MAP_RULE = /\.data-ant-cssinjs-cache-path\{content:"([^"]*)";\}/;

/**
 * The style sheets of the first screen's components and of those drawn later, under `theme`.
 * Plain CSS texts (no style elements around them).
 */
export function extractStartStyles(theme: ThemeConfig): StartStyles {
  const cache = createCache();
  const render = (content: ReactElement) => renderToString(createElement(StyleProvider, { cache }, createElement(ConfigProvider, { theme }, content)));
  render(firstScreen());
  // Each extraction takes only what the ones before it have not: shared parts stay in the first sheet.
  const first = extractStyle(cache, { plain: true, once: true });
  render(collectionRunner());
  render(dialogParts());
  const later = extractStyle(cache, { plain: true, once: true });
  const firstMap = CACHE_MAP_RULE.exec(first);
  const laterMap = CACHE_MAP_RULE.exec(later);
  if (!firstMap || !laterMap) throw new Error('start styles: the component library wrote no path map');
  const paths = [firstMap[1], laterMap[1]].filter(Boolean).join(';');
  return {
    start: first.replace(CACHE_MAP_RULE, () => `.data-ant-cssinjs-cache-path{content:"${paths}";}`),
    later: later.replace(CACHE_MAP_RULE, ''),
  };
}
