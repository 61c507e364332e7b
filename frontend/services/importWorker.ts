// Runs a collection import (parsing and converting) off the page's main thread, so a large
// document does not hold the window.

import { detectAndConvert, type CollectionFormat } from '../formats/collectionImport';

interface ImportJob {
  input: unknown;
  chosen: CollectionFormat;
}

self.onmessage = (event: MessageEvent<ImportJob>) => {
  const { input, chosen } = event.data;
  const read = input instanceof Blob ? input.text() : Promise.resolve(input);
  read.then((value) => detectAndConvert(value, chosen)).then(
    (outcome) => self.postMessage({ ok: true, outcome }),
    (err: unknown) => self.postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) }),
  );
};
