import { describe, expect, it } from 'vitest';
import { visibilityRules } from './visibilityStyles';

describe('style sheets reduced to what decides visibility', () => {
  it.each([
    ['keeps display, visibility and pointer-events, drops the rest', '.a{color:red;display:none}.b{margin:0}', '.a{display:none}'],
    ['keeps them inside media and supports blocks', '@media (max-width:1px){.a{display:flex;color:red}.b{top:0}}', '@media (max-width:1px){.a{display:flex}}'],
    ['drops keyframes and font faces', '@keyframes k{from{display:none}}@font-face{font-family:x}.c{visibility:hidden}', '.c{visibility:hidden}'],
    ['is not misled by braces and semicolons in strings or comments', '.d::after{content:"};{";pointer-events:none}/* } */.e{display:block}', '.d::after{pointer-events:none}.e{display:block}'],
    ['keeps selectors as written', ':where(.css-x).ant-dropdown-hidden,.f > .g{display:none!important}', ':where(.css-x).ant-dropdown-hidden,.f > .g{display:none!important}'],
  ])('%s', (_name, css, expected) => {
    expect(visibilityRules(css)).toBe(expected);
  });

  it('still hides what the injected sheet hides, and gives the injector back the text it wrote', () => {
    const style = document.createElement('style');
    const css = '.kvx-hidden{display:none;color:red}';
    style.innerHTML = css;
    document.head.appendChild(style);
    const el = document.createElement('div');
    el.className = 'kvx-hidden';
    document.body.appendChild(el);
    expect(getComputedStyle(el).display).toBe('none');
    expect(style.innerHTML).toBe(css);
    style.remove();
    el.remove();
  });
});
