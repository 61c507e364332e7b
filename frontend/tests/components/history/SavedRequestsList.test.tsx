import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, waitFor } from '@testing-library/react';
import { SavedRequestsList } from '../../../components/history/SavedRequestsList';
import { createRequest, type SavedRequest } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

beforeEach(() => installDomStubs(false));
afterEach(cleanup);

const saved = (id: string, name: string, description: string): SavedRequest => ({
  id,
  name,
  description,
  isFavorite: false,
  lastUsed: 0,
  createdAt: 0,
  tags: [],
  request: createRequest({ url: `https://h.test/${id}` }),
});

describe('SavedRequestsList', () => {
  it('draws a 900 KB description by its start and a short one whole; the store keeps both', async () => {
    const long = `${'d'.repeat(900_000)}end`;
    const store = makeStore((s) => ({ ...s, favorites: { savedRequests: [saved('s1', 'Long', long), saved('s2', 'Short', 'Lists the orders')], favorites: [] } }));
    renderWithStore(<SavedRequestsList />, store);
    const cards = await waitFor(() => {
      const found = [...document.querySelectorAll('.saved-request-card')];
      expect(found).toHaveLength(2);
      return found;
    });
    const text = (card: Element) => card.querySelector('.ant-typography-secondary')?.textContent;
    const [longCard, shortCard] = ['Long', 'Short'].map((n) => cards.find((c) => c.textContent!.includes(n))!);
    expect(text(longCard)).toBe(`${'d'.repeat(300)}…`);
    expect(longCard.textContent!.length).toBeLessThan(2000);
    expect(text(shortCard)).toBe('Lists the orders');
    expect(store.getState().favorites.savedRequests.map((r) => r.description)).toEqual([long, 'Lists the orders']);
  });

  describe('with a team\'s thousands of saved requests', () => {
    const COUNT = 3000;
    // Request n was used n seconds ago; every tenth has the tag "billing".
    const many = () =>
      Array.from({ length: COUNT }, (_, n): SavedRequest => ({
        ...saved(`s${n}`, `Request ${n}`, `Number ${n}`),
        lastUsed: 1_000_000_000 - n * 1000,
        tags: n % 10 === 0 ? ['billing'] : [],
      }));
    const cards = () => [...document.querySelectorAll('[role="listitem"]')].map((c) => ({ at: Number(c.getAttribute('aria-posinset')), name: c.querySelector('strong')?.textContent }));
    const box = () => document.querySelector<HTMLElement>('.saved-requests-scroll')!;
    const scrollTo = (top: number) =>
      act(() => {
        Object.defineProperty(box(), 'scrollTop', { value: top, configurable: true });
        fireEvent.scroll(box());
      });

    it('draws the cards in view only, in order, each telling its place in the whole list; scrolling draws the others', async () => {
      const store = makeStore((s) => ({ ...s, favorites: { savedRequests: many(), favorites: [] } }));
      renderWithStore(<SavedRequestsList />, store);
      await waitFor(() => expect(cards().length).toBeGreaterThan(0));
      const first = cards();
      expect(first.length).toBeLessThan(20);
      expect(first.map((c) => c.name)).toEqual(first.map((_, i) => `Request ${i}`));
      expect(first.map((c) => c.at)).toEqual(first.map((_, i) => i + 1));
      expect(document.querySelector('[role="listitem"]')!.getAttribute('aria-setsize')).toBe(String(COUNT));

      // The end of the list: the last card drawn, the first ones gone.
      scrollTo(1e9);
      const end = cards();
      expect(end.length).toBeLessThan(20);
      expect(end[end.length - 1]).toEqual({ at: COUNT, name: `Request ${COUNT - 1}` });
      expect(end.some((c) => c.at === 1)).toBe(false);
    });

    it('searches, filters by tag and sorts the whole list, not only the cards drawn', async () => {
      renderWithStore(<SavedRequestsList />, makeStore((s) => ({ ...s, favorites: { savedRequests: many(), favorites: [] } })));
      await waitFor(() => expect(cards().length).toBeGreaterThan(0));
      fireEvent.change(document.querySelector('input[placeholder="Search requests..."]')!, { target: { value: 'Request 2999' } });
      await waitFor(() => expect(cards()).toEqual([{ at: 1, name: 'Request 2999' }]));
      fireEvent.change(document.querySelector('input[placeholder="Search requests..."]')!, { target: { value: '' } });
      fireEvent.click([...document.querySelectorAll('button')].find((b) => b.textContent === 'billing')!);
      await waitFor(() => expect(document.querySelector('[role="listitem"]')!.getAttribute('aria-setsize')).toBe(String(COUNT / 10)));
      expect(cards().slice(0, 3).map((c) => c.name)).toEqual(['Request 0', 'Request 10', 'Request 20']);
    });

    it('keeps the card holding the focus drawn while it is scrolled away, so the focus stays on it', async () => {
      renderWithStore(<SavedRequestsList />, makeStore((s) => ({ ...s, favorites: { savedRequests: many(), favorites: [] } })));
      await waitFor(() => expect(cards().length).toBeGreaterThan(0));
      const load = document.querySelector<HTMLButtonElement>('[aria-posinset="2"] button')!;
      act(() => load.focus());
      scrollTo(100_000);
      expect(document.activeElement).toBe(load);
      expect(cards().map((c) => c.at)).toContain(2);
      expect(cards().map((c) => c.at)).not.toContain(1);
      // Once the focus has left the list, the card goes with the others.
      act(() => load.blur());
      expect(cards().map((c) => c.at)).not.toContain(2);
    });

    it('keeps the focused card drawn while the window is in the background, and scrolled away meanwhile', async () => {
      renderWithStore(<SavedRequestsList />, makeStore((s) => ({ ...s, favorites: { savedRequests: many(), favorites: [] } })));
      await waitFor(() => expect(cards().length).toBeGreaterThan(0));
      const star = document.querySelector<HTMLButtonElement>('[aria-posinset="2"] button[aria-label="Add to favorites"]')!;
      act(() => star.focus());
      // Another window comes to the front: the page loses the focus, the card keeps it.
      act(() => void fireEvent.focusOut(star, { relatedTarget: null }));
      expect(document.activeElement).toBe(star);
      // A wheel over the list while in the background.
      scrollTo(100_000);
      expect(cards().map((c) => c.at)).toContain(2);
      expect(document.activeElement).toBe(star);
      // Back to the front, then the focus moves to the search box: the card goes.
      act(() => void fireEvent.focusIn(star));
      act(() => document.querySelector<HTMLInputElement>('input[placeholder="Search requests..."]')!.focus());
      expect(cards().map((c) => c.at)).not.toContain(2);
    });
  });
});
