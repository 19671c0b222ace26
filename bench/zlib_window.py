#!/usr/bin/env python3
"""Deflate with a chosen window, the size anchor for methods whose window is fixed smaller than
deflate's 32 KiB (-lh5- has 8 KiB): zlib at LEVEL with 2^WBITS bytes of window.

    zlib_window.py LEVEL WBITS IN OUT    compress IN into OUT (a zlib stream)
    zlib_window.py -d IN                 write the decompressed IN to stdout (for checking)
"""
import sys
import zlib

CHUNK = 1 << 20


def compress(level, wbits, src, dst):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits)
    with open(src, "rb") as i, open(dst, "wb") as o:
        while block := i.read(CHUNK):
            o.write(c.compress(block))
        o.write(c.flush())


def decompress(src):
    d = zlib.decompressobj()
    with open(src, "rb") as i:
        while block := i.read(CHUNK):
            sys.stdout.buffer.write(d.decompress(block))
    sys.stdout.buffer.write(d.flush())


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "-d":
        decompress(sys.argv[2])
    elif len(sys.argv) == 5:
        compress(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
