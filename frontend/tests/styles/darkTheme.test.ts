import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

// The dark theme's own rules over antd: they must not paint over the colours that carry meaning.
const css = readFileSync(path.resolve(__dirname, '../../styles/main.css'), 'utf8');

let style: HTMLStyleElement;
beforeAll(() => {
  style = document.createElement('style');
  style.textContent = css;
  document.head.appendChild(style);
  document.documentElement.setAttribute('data-theme', 'dark');
});
afterAll(() => {
  style.remove();
  document.documentElement.removeAttribute('data-theme');
});

function styled(tag: string, className: string): CSSStyleDeclaration {
  const el = document.createElement(tag);
  el.className = className;
  document.body.appendChild(el);
  return getComputedStyle(el);
}

describe('dark theme style sheet', () => {
  it.each([
    ['ant-tag', true],
    ['ant-tag ant-tag-success', false],
    ['ant-tag ant-tag-green', false],
    ['ant-tag ant-tag-has-color', false],
  ])('greys only a tag without a colour: %s', (className, grey) => {
    expect(styled('span', className).backgroundColor === 'rgb(38, 38, 38)').toBe(grey);
  });

  it.each([
    ['ant-dropdown-menu-item', true],
    ['ant-dropdown-menu-item ant-dropdown-menu-item-danger', false],
    ['ant-menu-item ant-menu-item-danger', false],
  ])('keeps the red of danger menu entries: %s', (className, light) => {
    expect(styled('li', className).color === 'rgba(255, 255, 255, 0.85)').toBe(light);
  });
});
