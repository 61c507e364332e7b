import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { Suspense } from 'react';
import { act, cleanup, waitFor } from '@testing-library/react';
import type { Collection, CollectionItem } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

// Counts the tree's flattenings; the rows themselves are the real ones.
const flattened = vi.hoisted(() => ({ count: 0 }));
vi.mock('../../../components/collections/treeRows', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../../components/collections/treeRows')>();
  return {
    ...real,
    flattenTree: (...args: Parameters<typeof real.flattenTree>) => {
      flattened.count++;
      return real.flattenTree(...args);
    },
  };
});

const { CollectionTree } = await import('../../../components/collections/CollectionTree');

beforeAll(() => installDomStubs());
afterEach(() => cleanup());

const big = (n: number): Collection => ({
  id: 'many',
  name: 'Many',
  items: Array.from({ length: n }, (_, i) => ({
    id: `r${i}`,
    name: `Request ${i}`,
    request: { id: `q${i}`, method: 'GET', url: `https://h.test/${i}`, headers: [], params: [], bodyType: 'none', body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' }, auth: { type: 'none' } },
  })) as CollectionItem[],
});

/** Suspends its first render until `release` is called, as a panel whose script chunk still loads. */
function chunk() {
  let release = () => {};
  let done = false;
  const pending = new Promise<void>((resolve) => {
    release = () => {
      done = true;
      resolve();
    };
  });
  function Waiting() {
    if (!done) throw pending;
    return null;
  }
  return { Waiting, release: () => release() };
}

describe('CollectionTree first mount', () => {
  it('flattens a large open collection once when its first render is thrown away', async () => {
    const store = makeStore((s) => ({ ...s, collection: { ...s.collection, collections: [big(5000)], activeCollectionId: 'many', activeItemId: null, favorites: [] } }));
    const { Waiting, release } = chunk();
    flattened.count = 0;
    renderWithStore(
      <Suspense fallback={null}>
        <CollectionTree />
        <Waiting />
      </Suspense>,
      store,
    );
    await act(async () => release());
    await waitFor(() => expect(document.querySelector('.collection-item .item-name')?.textContent).toBe('Request 0'));
    expect(flattened.count).toBe(1);
  });
});
