// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { extractStartStyles } from '../../styles/startStyles';
import { themeConfigFor } from '../../components/app/theme';

const mapOf = (css: string) => /\.data-ant-cssinjs-cache-path\{content:"([^"]*)";\}/.exec(css)?.[1].split(';') ?? [];

describe('the start and later style sheets', () => {
  const { start, later } = extractStartStyles(themeConfigFor('light', false));

  it("name the runner's components in the start sheet's map, with their rules in the later sheet only", () => {
    const paths = mapOf(start);
    for (const part of ['Progress', 'Statistic', 'Result', 'Timeline', 'Switch', 'InputNumber', 'Form']) {
      expect(paths.some((p) => p.includes(`|${part}-`)), part).toBe(true);
      expect(later).toContain(`.ant-${part.replace(/([a-z])([A-Z])/g, '$1-$2').toLowerCase()}`);
    }
    // The first screen's, and the toasts' (a first toast after an edit generated them while the edit drew).
    for (const part of ['Button', 'Message']) expect(paths.some((p) => p.includes(`|${part}-`)), part).toBe(true);
    expect(start).toContain('.ant-message');
    expect(later).not.toContain('.ant-message');
    // The start sheet's rules are those of the first screen alone.
    expect(start).not.toContain('.ant-progress');
    expect(start).not.toContain('.ant-statistic');
    // One map, read once at start: the later sheet carries none.
    expect(mapOf(later)).toEqual([]);
  });

  it("name the dialogs' parts in the start sheet's map, with their rules in the later sheet only", () => {
    const paths = mapOf(start);
    // The component of each part's path, and a rule of its own.
    const parts: [string, string][] = [
      ['Modal-confirm', '.ant-modal-confirm-paragraph'],
      ['Collapse', '.ant-collapse-header'],
      ['Input-TextArea', '.ant-input-textarea-show-count'],
      ['Card', '.ant-card-head'],
      ['Descriptions', '.ant-descriptions-item'],
      ['TreeSelect', '.ant-select-tree'],
      ['Slider', '.ant-slider-handle'],
      ['Upload', '.ant-upload-drag'],
    ];
    for (const [part, rule] of parts) {
      expect(paths.some((p) => p.includes(`|${part}-`) || p.includes(`|${part}|`)), part).toBe(true);
      expect(later, part).toContain(rule);
      expect(start, part).not.toContain(rule);
    }
    // Check boxes and radio buttons may be on the first screen (the editor's rows, its body tab).
    for (const rule of ['.ant-checkbox-group', '.ant-radio-button-wrapper']) {
      expect(start, rule).toContain(rule);
      expect(later, rule).not.toContain(rule);
    }
    // The menu a drop-down draws: its sheet is empty, but unnamed it was inserted at a first opening.
    expect(paths.some((p) => p.includes('|Menu-Menu|ant-dropdown-menu|'))).toBe(true);
    // A confirmation's own theme draws the icons' base rules under the app's theme: present too.
    expect(paths.filter((p) => p.includes('|ant-design-icons|'))).toHaveLength(2);
  });
});
