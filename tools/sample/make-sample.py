#!/usr/bin/env python3
"""Draws the bundled sample target: a 640 x 480 RGB picture of overlapping
rectangles, discs and a checker band, seeded so that every run writes the same
bytes.  Made for this project and free of any rights: run it to re-create
samples/sample-target.png."""
import random
import struct
import sys
import zlib

W, H = 640, 480


def png(path, pixels):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(pixels[y * W * 3:(y + 1) * W * 3]) for y in range(H))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main(path):
    rnd = random.Random(20261231)
    px = bytearray(W * H * 3)
    for i in range(W * H):
        px[3 * i:3 * i + 3] = bytes((236, 232, 220))

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            px[3 * (y * W + x):3 * (y * W + x) + 3] = bytes(c)

    for _ in range(140):
        c = (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
        if rnd.random() < 0.55:
            x0, y0 = rnd.randrange(W), rnd.randrange(H)
            w, h = rnd.randrange(8, 90), rnd.randrange(8, 90)
            for y in range(y0, min(H, y0 + h)):
                for x in range(x0, min(W, x0 + w)):
                    put(x, y, c)
        else:
            cx, cy, r = rnd.randrange(W), rnd.randrange(H), rnd.randrange(5, 45)
            for y in range(cy - r, cy + r + 1):
                for x in range(cx - r, cx + r + 1):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                        put(x, y, c)
    for y in range(200, 232):
        for x in range(0, W):
            if ((x // 16) + (y // 16)) % 2 == 0:
                put(x, y, (20, 20, 30))
    png(path, px)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "samples/sample-target.png")
