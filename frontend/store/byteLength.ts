// UTF-8 size of a text, counted over its UTF-16 units without encoding it (bodies may be large).
// It lives in the store, which imports nothing from the service layer; the services re-export it.

/** Length of the text in UTF-8 bytes, without encoding it. */
export function utf8ByteLength(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit <= 0x7f) bytes += 1;
    else if (unit <= 0x7ff) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else {
        // A lone high surrogate is written as U+FFFD; the unit after it is a character of its own.
        bytes += 3;
      }
    } else bytes += 3;
  }
  return bytes;
}

/** The UTF-8 size of a stored body; none counts as 0. */
export function utf8Size(text: string | null | undefined): number {
  return text ? utf8ByteLength(text) : 0;
}
