import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { App } from '../../../components/app/App';
import { setUrl } from '../../../store/requestSlice';
import { installDomStubs } from './domStubs';
import { renderWithStore } from './renderWithStore';
import { ONBOARDING_KEYS } from '../../../components/onboarding/onboardingRules';

beforeEach(() => {
  installDomStubs(false);
  // Onboarding done: its welcome dialog would open in the middle of a case.
  for (const key of Object.values(ONBOARDING_KEYS)) localStorage.setItem(key, 'true');
  vi.spyOn(message, 'info').mockImplementation((() => {}) as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

// Style sheets taken out of the page while `during` runs. The web view answers each removal with a
// rebuild of every style rule of the page, done at once by the next layout read.
async function sheetsRemovedDuring(during: () => Promise<void>): Promise<number> {
  let removed = 0;
  const observer = new MutationObserver((records) => {
    for (const r of records) for (const node of r.removedNodes) if (node instanceof HTMLStyleElement) removed++;
  });
  observer.observe(document.head, { childList: true, subtree: true });
  observer.observe(document.body, { childList: true, subtree: true });
  await during();
  await new Promise((r) => setTimeout(r, 0));
  observer.disconnect();
  return removed;
}

const question = () => document.querySelector('.unsaved-edits-dialog');

describe('the unsaved-changes question in the app', () => {
  it.each([
    ['Cancel', 'https://typed.test/edited'],
    ['Discard', ''],
  ])('opens and closes (%s) without taking a style sheet out of the page, and leaves no box behind', async (choice, urlAfter) => {
    const { store } = renderWithStore(<App />);
    const boxes = document.body.children.length;
    act(() => void store.dispatch(setUrl('https://typed.test/edited')));
    const removed = await sheetsRemovedDuring(async () => {
      fireEvent.click(screen.getByRole('button', { name: /New Request/ }));
      await waitFor(() => expect(question()?.textContent).toContain('You have unsaved changes to this request'));
      fireEvent.click([...question()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === choice)!);
      await waitFor(() => expect(question()).toBeNull(), { timeout: 5000 });
    });
    expect(store.getState().request.url).toBe(urlAfter);
    expect(removed).toBe(0);
    await waitFor(() => expect(document.body.children.length).toBe(boxes));
  });
});

// A dialog is closed when its box is hidden (the library keeps a closed dialog's box).
const shownDialog = (title: string) =>
  [...document.querySelectorAll<HTMLElement>('.ant-modal-wrap')].find((w) => w.style.display !== 'none' && w.querySelector('.ant-modal-title')?.textContent === title);

describe('the import dialogs', () => {
  it.each([
    ['Import Request', 'Import Request'],
    ['Import', 'Import'],
  ])('"%s" opens and closes without taking a style sheet out of the page', async (button, title) => {
    renderWithStore(<App />);
    const removed = await sheetsRemovedDuring(async () => {
      fireEvent.click(screen.getAllByRole('button', { name: button }).find((b) => b.getAttribute('aria-label') === button)!);
      await waitFor(() => expect(shownDialog(title)).toBeTruthy(), { timeout: 10000 });
      fireEvent.click(shownDialog(title)!.querySelector('.ant-modal-close')!);
      await waitFor(() => expect(shownDialog(title)).toBeUndefined(), { timeout: 5000 });
    });
    expect(removed).toBe(0);
  });
});
