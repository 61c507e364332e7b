// A collection tree as a few JSON texts of bounded size, and back: a worker hands a large import
// to the page this way, so that the page parses it a part at a time, giving the window a turn in
// between, instead of parsing one text of a hundred megabytes at once.

import type { Collection } from '../store/records';

/** One node of the tree without its children, and the index of its parent (-1: the collection). */
type NodeRecord = [parent: number, node: Record<string, unknown>];

/** JSON texts of about `maxChars` each (a single larger node makes its own part). */
export function splitCollection(collection: Collection, maxChars = 1 << 20): string[] {
  const parts: string[] = [];
  let batch: string[] = [];
  let size = 0;
  let index = 0;
  const emit = (record: NodeRecord) => {
    const text = JSON.stringify(record);
    if (size > 0 && size + text.length > maxChars) {
      parts.push(`[${batch.join(',')}]`);
      batch = [];
      size = 0;
    }
    batch.push(text);
    size += text.length + 1;
  };
  const walk = (node: Record<string, unknown>, parent: number) => {
    const mine = index++;
    const children = Array.isArray(node.items) ? (node.items as Record<string, unknown>[]) : null;
    emit([parent, children ? { ...node, items: [] } : node]);
    if (children) for (const child of children) walk(child, mine);
  };
  walk(collection as unknown as Record<string, unknown>, -1);
  if (batch.length > 0) parts.push(`[${batch.join(',')}]`);
  return parts;
}

/**
 * The collection of `splitCollection`'s parts, parsed a part at a time; `pause` is awaited
 * whenever `sliceMs` have passed, so the caller can give the page a turn.
 */
export async function joinCollectionParts(
  parts: readonly string[],
  pause: () => Promise<void> = () => new Promise((resolve) => setTimeout(resolve, 0)),
  sliceMs = 30,
): Promise<Collection> {
  const nodes: Record<string, unknown>[] = [];
  let start = performance.now();
  for (const part of parts) {
    for (const [parent, node] of JSON.parse(part) as NodeRecord[]) {
      if (parent >= 0) (nodes[parent].items as unknown[]).push(node);
      nodes.push(node);
    }
    if (performance.now() - start >= sliceMs) {
      await pause();
      start = performance.now();
    }
  }
  if (nodes.length === 0) throw new Error('Import failed');
  return nodes[0] as unknown as Collection;
}
