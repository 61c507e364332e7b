// The component library writes each component's style sheet at run time, the first time the
// component renders: at start-up that was about a third of the first render (generating some
// 330 kB of rules and inserting them one sheet at a time). For the default light theme the build
// renders the first screen's components once and writes their rules into a static style sheet; the
// library finds each component's rules there (through the path map the sheet carries) and neither
// generates nor inserts them again. Other themes, and components not listed here, keep the run-time
// path, so a missing entry costs time, never looks.
//
// Build-time code: runs in Node from the Vite configuration, never in the page.

import { createElement, Fragment, type ReactElement } from 'react';
import { renderToString } from 'react-dom/server';
import { StyleProvider, createCache, extractStyle } from '@ant-design/cssinjs';
import {
  Alert,
  Badge,
  Button,
  ConfigProvider,
  Divider,
  Drawer,
  Dropdown,
  Empty,
  Input,
  Layout,
  Modal,
  Popover,
  Select,
  Space,
  Spin,
  Table,
  Tabs,
  Tag,
  Tooltip,
  Typography,
  type ThemeConfig,
} from 'antd';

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
    createElement(Drawer, { open: true }),
  );
}

/**
 * The style sheet of the first screen's components under `theme`, with the path map the library
 * reads at run time. Plain CSS text (no style elements around it).
 */
export function extractStartStyles(theme: ThemeConfig): string {
  const cache = createCache();
  renderToString(createElement(StyleProvider, { cache }, createElement(ConfigProvider, { theme }, firstScreen())));
  return extractStyle(cache, { plain: true });
}
