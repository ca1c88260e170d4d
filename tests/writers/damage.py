#!/usr/bin/env python3
"""Makes a damaged copy of a sound TIFF file, as a copy cut short or a
sector gone bad would leave it.

    damage.py SOURCE OUTPUT HOW

HOW is one of:
  cut-header       the file ends inside its header
  cut-directory    the file ends halfway through the last page's directory
  cut-data         the file ends halfway through the last block of image data
  garbage          the middle half of page 1's largest strip or tile is
                   overwritten with noise; every offset and count stays right
  offset-past-end  page 1's last strip or tile starts past the end of the file
  count-past-end   page 1's last strip or tile runs past the end of the file
  next-past-end    the last page names a next page past the end of the file
  loop             the last page names the first page as the next one

Prints nothing and exits 0 on success; exits 1 where the damage does not
apply to SOURCE (say, no image data after the last directory).
"""
import random
import struct
import sys

OFFSETS_TAGS = (273, 324)  # StripOffsets, TileOffsets
COUNTS_TAGS = (279, 325)  # StripByteCounts, TileByteCounts
TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8,
              11: 4, 12: 8, 13: 4, 16: 8, 17: 8, 18: 8}


class Tiff:
    def __init__(self, data):
        self.data = bytearray(data)
        order = bytes(data[:2])
        if order not in (b"II", b"MM"):
            raise ValueError("not a TIFF file")
        self.e = "<" if order == b"II" else ">"
        version = self.unpack("H", 2)
        self.big = version == 43
        self.off = "Q" if self.big else "I"
        self.offsize = 8 if self.big else 4
        self.first_pointer = 8 if self.big else 4
        self.pages = []  # (directory offset, {tag: entry}, position of next pointer)
        seen = set()
        at = self.unpack(self.off, self.first_pointer)
        while at and at not in seen and at < len(self.data):
            seen.add(at)
            count = self.unpack("Q" if self.big else "H", at)
            first = at + (8 if self.big else 2)
            size = 20 if self.big else 12
            entries = {}
            for i in range(count):
                pos = first + i * size
                tag, kind = struct.unpack_from(self.e + "HH", self.data, pos)
                n = self.unpack(self.off, pos + 4)
                value_pos = pos + 4 + self.offsize
                width = TYPE_SIZES.get(kind, 1) * n
                if width > self.offsize:
                    value_pos = self.unpack(self.off, value_pos)
                entries[tag] = (kind, n, value_pos, pos)
            next_pos = first + count * size
            self.pages.append((at, entries, next_pos))
            at = self.unpack(self.off, next_pos)

    def unpack(self, fmt, at):
        return struct.unpack_from(self.e + fmt, self.data, at)[0]

    def pack(self, fmt, at, value):
        struct.pack_into(self.e + fmt, self.data, at, value)

    def values(self, page, tags):
        """The positions and values of the first of `tags` the page holds."""
        entries = self.pages[page][1]
        for tag in tags:
            if tag in entries:
                kind, n, pos, _ = entries[tag]
                fmt = {3: "H", 4: "I", 16: "Q"}[kind]
                step = struct.calcsize(fmt)
                return [(pos + i * step, fmt, self.unpack(fmt, pos + i * step)) for i in range(n)]
        raise ValueError("page %d has no image data" % (page + 1))

    def blocks(self, page):
        """(offset, count, position of offset, position of count) per strip or tile."""
        offsets = self.values(page, OFFSETS_TAGS)
        counts = self.values(page, COUNTS_TAGS)
        return [(o[2], c[2], o, c) for o, c in zip(offsets, counts)]


def damage(source, how):
    t = Tiff(source)
    size = len(t.data)
    if how == "cut-header":
        return t.data[: (16 if t.big else 8) // 2 + 1]
    if how == "cut-directory":
        at, entries, next_pos = t.pages[-1]
        return t.data[: at + (next_pos - at) // 2]
    if how == "cut-data":
        ends = [(o + c, o, c) for p in range(len(t.pages)) for o, c, _, _ in t.blocks(p) if c > 1]
        end, offset, count = max(ends)
        return t.data[: offset + count // 2]
    if how == "garbage":
        offset, count, _, _ = max(t.blocks(0), key=lambda b: b[1])
        start, stop = offset + count // 4, offset + (3 * count) // 4
        if stop - start < 4:
            start, stop = offset, offset + count
        noise = random.Random(size * 31 + count)
        t.data[start:stop] = bytes(noise.randrange(256) for _ in range(stop - start))
        return t.data
    if how in ("offset-past-end", "count-past-end"):
        offset, count, (opos, ofmt, _), (cpos, cfmt, _) = t.blocks(0)[-1]
        if how == "offset-past-end":
            t.pack(ofmt, opos, size + 4096)
        else:
            t.pack(cfmt, cpos, size - offset + 4096)
        return t.data
    if how == "next-past-end":
        t.pack(t.off, t.pages[-1][2], size + 4096)
        return t.data
    if how == "loop":
        t.pack(t.off, t.pages[-1][2], t.pages[0][0])
        return t.data
    raise ValueError("no such damage: " + how)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, output, how = sys.argv[1:]
    with open(source, "rb") as f:
        data = f.read()
    try:
        damaged = damage(data, how)
    except (ValueError, KeyError, struct.error) as e:
        print("%s: %s does not apply: %s" % (source, how, e), file=sys.stderr)
        sys.exit(1)
    with open(output, "wb") as f:
        f.write(damaged)


main()
