// Runs a collection import (parsing and converting) off the page's main thread, so a large
// document does not hold the window.

import { detectAndConvert, type CollectionFormat, type DetectOptions } from '../formats/collectionImport';

interface ImportJob {
  input: unknown;
  chosen: CollectionFormat;
  options?: DetectOptions;
}

self.onmessage = (event: MessageEvent<ImportJob>) => {
  const { input, chosen, options } = event.data;
  const read = input instanceof Blob ? input.text() : Promise.resolve(input);
  read.then((value) => detectAndConvert(value, chosen, options)).then(
    // The collection travels as JSON text: the page parses that faster than it takes a cloned tree.
    ({ collection, ...outcome }) => self.postMessage({ ok: true, outcome, collectionJson: collection ? JSON.stringify(collection) : null }),
    (err: unknown) => self.postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) }),
  );
};
