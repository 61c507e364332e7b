// Runs a collection import (reading, parsing and converting) off the page's main thread, so a
// large document does not hold the window.

import { detectAndConvert, type CollectionFormat, type DetectOptions } from '../formats/collectionImport';
import { splitCollection } from './collectionParts';

interface ImportJob {
  input: unknown;
  chosen: CollectionFormat;
  options?: DetectOptions;
}

self.onmessage = (event: MessageEvent<ImportJob>) => {
  const { input, chosen, options } = event.data;
  const read = input instanceof Blob ? input.text() : Promise.resolve(input);
  read.then((value) => detectAndConvert(value, chosen, options)).then(
    // The collection travels as JSON texts in parts (then its outline), which the page parses
    // one message at a time: one text or one cloned tree would hold the page for its whole size.
    ({ collection, ...outcome }) => {
      const outline = collection ? splitCollection(collection, (part) => self.postMessage({ part })) : null;
      self.postMessage({ ok: true, outcome, outline });
    },
    (err: unknown) => self.postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) }),
  );
};
