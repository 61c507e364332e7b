import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, waitFor } from '@testing-library/react';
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
});
