#!/usr/bin/env python3
"""Draws the application icon (a white "K" on a rounded teal square) at every size the build and
packaging need, and writes icon.ico (48, 32, 16 as 32-bit bitmaps, 256 as PNG, in that order),
icon.icns and the PNG files. Run it again only to change the artwork; its output is committed."""
import math, os, struct, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BG = (14, 124, 134)
FG = (255, 255, 255)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def coverage(u, v):
    """(background alpha, glyph alpha) at a point of the unit square."""
    r, m = 0.2, 0.04
    qx, qy = max(abs(u - 0.5) - (0.5 - m - r), 0), max(abs(v - 0.5) - (0.5 - m - r), 0)
    inside = math.hypot(qx, qy) <= r
    w = 0.075
    strokes = [(0.34, 0.24, 0.34, 0.76), (0.68, 0.24, 0.38, 0.52), (0.45, 0.46, 0.70, 0.76)]
    glyph = any(seg_dist(u, v, *s) <= w for s in strokes)
    return inside, glyph and inside


def render(size, ss=4):
    px = bytearray()
    for y in range(size):
        for x in range(size):
            bg = fg = 0
            for sy in range(ss):
                for sx in range(ss):
                    a, g = coverage((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size)
                    bg += a
                    fg += g
            n = ss * ss
            alpha = bg / n
            if bg:
                t = fg / bg
                rgb = [round(BG[i] * (1 - t) + FG[i] * t) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            px += bytes(rgb + [round(alpha * 255)])
    return bytes(px)


def png(size, rgba):
    raw = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, rgba):
    """32-bit BGRA bitmap as stored in an icon: header, rows bottom-up, then the AND mask."""
    head = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(bytes(b for p in range(size) for b in (rgba[(y * size + p) * 4 + 2], rgba[(y * size + p) * 4 + 1],
                                                            rgba[(y * size + p) * 4], rgba[(y * size + p) * 4 + 3]))
                    for y in reversed(range(size)))
    mask_row = ((size + 31) // 32) * 4
    return head + rows + b"\0" * mask_row * size


def main():
    img = {s: render(s) for s in (16, 32, 48, 128, 256)}
    images = [(48, dib(48, img[48])), (32, dib(32, img[32])), (16, dib(16, img[16])), (256, png(256, img[256]))]
    ico = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        ico += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    ico += b"".join(d for _, d in images)
    files = {"icon.ico": ico, "32x32.png": png(32, img[32]), "128x128.png": png(128, img[128]),
             "128x128@2x.png": png(256, img[256])}
    entries = b"".join(t + struct.pack(">I", 8 + len(d)) + d for t, d in ((b"ic07", files["128x128.png"]),
                                                                          (b"ic08", files["128x128@2x.png"])))
    files["icon.icns"] = b"icns" + struct.pack(">I", 8 + len(entries)) + entries
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
