// UTF-8 size of a text, counted over its UTF-16 units without encoding it (bodies may be large).
// The store keeps its own copy because it imports nothing from the service layer.
export function utf8Size(text: string | null | undefined): number {
  if (!text) return 0;
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit <= 0x7f) bytes += 1;
    else if (unit <= 0x7ff) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}
