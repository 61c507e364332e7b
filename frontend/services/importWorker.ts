// Runs a collection import (parsing and converting) off the page's main thread, so a large
// document does not hold the window.

import { detectAndConvert, type CollectionFormat } from '../formats/collectionImport';
import { splitCollection } from '../formats/collectionParts';

interface ImportJob {
  input: unknown;
  chosen: CollectionFormat;
}

self.onmessage = (event: MessageEvent<ImportJob>) => {
  const { input, chosen } = event.data;
  const read = input instanceof Blob ? input.text() : Promise.resolve(input);
  read.then((value) => detectAndConvert(value, chosen)).then(
    // The collection travels as JSON texts of bounded size: the page parses those faster than it
    // takes a cloned tree, and a part at a time, so a large one does not hold the window.
    ({ collection, ...outcome }) => self.postMessage({ ok: true, outcome, collectionParts: collection ? splitCollection(collection) : null }),
    (err: unknown) => self.postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) }),
  );
};
