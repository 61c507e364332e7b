// @vitest-environment node
import { joinCollectionParts, splitCollection } from '../../formats/collectionParts';
import { createCollection, createFolder, createRequest, createRequestItem } from '../../store/records';

describe('a collection in parts', () => {
  it('comes back equal, in order, from parts of bounded size', async () => {
    const deep = createFolder('Deep', undefined, [createRequestItem('Leaf', createRequest({ url: 'https://h.test/leaf' }))]);
    const items = [
      createFolder('Empty'),
      ...Array.from({ length: 40 }, (_, i) => createRequestItem(`R${i}`, createRequest({ url: `https://h.test/${i}`, body: { json: 'x'.repeat(i * 50), formData: [], urlencoded: [], raw: '', binaryPath: '' } }))),
      createFolder('Outer', 'about', [deep, createRequestItem('After')]),
    ];
    const collection = { ...createCollection('Big', 'desc', items), extra: { kept: true } };
    const parts = splitCollection(collection, 2000);
    expect(parts.length).toBeGreaterThan(5);
    // Only a single node larger than the bound makes a larger part.
    for (const part of parts) expect(part.length < 4000 || JSON.parse(part).length === 1).toBe(true);
    let pauses = 0;
    const back = await joinCollectionParts(parts, async () => void pauses++, 0);
    expect(back).toEqual(collection);
    expect(pauses).toBe(parts.length);
  });
});
