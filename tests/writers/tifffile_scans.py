#!/usr/bin/env python3
"""Writes TIFF files with tifffile (Debian's python3-tifffile), from the
pictures make-scans.sh drew.

    tifffile_scans.py SOURCES OUTDIR

Prints one line per file written: name, kind and the damage to do to a copy
of it (maybe none), tab-separated. A kind tifffile refuses is left out and
said so on standard error.
"""
import sys

import numpy as np
import tifffile


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4 if data[:2] != b"P4" else 3)
    magic, width, height = fields[0], int(fields[1]), int(fields[2])
    if magic == b"P4":
        rows = np.frombuffer(fields[3], np.uint8).reshape(height, (width + 7) // 8)
        return np.unpackbits(rows, axis=1)[:, :width].astype(bool)
    maxval = int(fields[3])
    dtype = np.dtype(">u2") if maxval > 255 else np.dtype(np.uint8)
    samples = 3 if magic == b"P6" else 1
    pixels = np.frombuffer(fields[4], dtype).astype(dtype.newbyteorder("="))
    return pixels.reshape((height, width, samples) if samples == 3 else (height, width))


def main():
    sources, out = sys.argv[1:3]
    grey = read_pnm(sources + "/grey.pgm")
    grey16 = read_pnm(sources + "/grey16.pgm")
    colour = read_pnm(sources + "/colour.ppm")
    bilevel = read_pnm(sources + "/bilevel.pbm")
    ramp = grey.astype(np.float32) / 255.0
    resolution = {"resolution": (100, 100), "resolutionunit": "INCH"}

    def stack(picture, n=3):
        return np.stack([picture] * n)

    private = [
        (65000, "s", 0, "scanner: sheet 7 of 12", True),
        (65001, "B", 8, bytes(range(8)), True),
        (65002, "I", 2, (1234, 5678), True),
    ]
    kinds = [
        ("8-bit grey", dict(data=grey), "cut-directory"),
        ("8-bit grey, BigTIFF", dict(data=grey, bigtiff=True),
         "cut-header cut-directory cut-data offset-past-end next-past-end loop"),
        ("24-bit colour, Deflate, tiles, BigTIFF",
         dict(data=colour, bigtiff=True, compression="zlib", tile=(64, 64)), "garbage"),
        ("24-bit colour, planes separate", dict(data=colour, planarconfig="separate"), ""),
        ("24-bit colour, planes separate, Deflate, tiles",
         dict(data=colour, planarconfig="separate", compression="zlib", tile=(64, 64)), ""),
        ("16-bit grey", dict(data=grey16), ""),
        ("16-bit grey, Deflate, predictor 2",
         dict(data=grey16, compression="zlib", predictor=True), ""),
        ("16-bit signed grey", dict(data=grey16.astype(np.int16) - 16384), ""),
        ("32-bit float grey", dict(data=ramp), ""),
        ("32-bit float grey, Deflate", dict(data=ramp, compression="zlib"), "garbage"),
        ("64-bit float grey", dict(data=ramp.astype(np.float64)), ""),
        ("32-bit unsigned grey", dict(data=grey16.astype(np.uint32) * 65536), ""),
        ("complex samples (2 x 32-bit float)", dict(data=(ramp + 1j * ramp).astype(np.complex64)), ""),
        ("private tags (ASCII, bytes, longs)", dict(data=grey, extratags=private), ""),
        ("8-bit grey, tiles 64x64", dict(data=grey, tile=(64, 64)), "offset-past-end"),
        ("8-bit grey, Deflate", dict(data=grey, compression="zlib"), "garbage"),
        ("8-bit grey, LZMA", dict(data=grey, compression="lzma"), "garbage"),
        ("8-bit grey, strips of 10 rows", dict(data=grey, rowsperstrip=10), ""),
        ("1-bit", dict(data=bilevel), ""),
        ("24-bit colour with alpha",
         dict(data=np.dstack([colour, np.full(grey.shape, 255, np.uint8)]), extrasamples=["UNASSALPHA"]), ""),
        ("8-bit grey with an extra sample",
         dict(data=np.dstack([grey, grey]), photometric="minisblack", planarconfig="contig"), ""),
        ("3 pages of 8-bit grey", dict(data=stack(grey)), "cut-data"),
        ("3 pages of 8-bit grey, ImageJ", dict(data=stack(grey), imagej=True), ""),
        ("3 pages of 8-bit grey, OME-TIFF", dict(data=stack(grey), ome=True), ""),
        ("big-endian 16-bit grey", dict(data=grey16, byteorder=">"), ""),
        ("volume of 3 slices in tiles (SGI ImageDepth)",
         dict(data=stack(grey[:64, :64]), volumetric=True, tile=(1, 32, 32)), ""),
    ]
    n = 0
    for kind, arguments, damage in kinds:
        n += 1
        name = "%03d.tif" % n
        data = arguments.pop("data")
        byteorder = arguments.pop("byteorder", None)
        bigtiff = arguments.pop("bigtiff", False)
        try:
            tifffile.imwrite(out + "/" + name, data, bigtiff=bigtiff, byteorder=byteorder,
                             **resolution, **arguments)
        except Exception as e:  # a kind this version does not write
            print("not made: tifffile, %s: %s" % (kind, e), file=sys.stderr)
            continue
        print("%s\t%s\t%s" % (name, kind, damage))

    # A pyramid: the full picture with a half-size copy in a SubIFD.
    n += 1
    name = "%03d.tif" % n
    with tifffile.TiffWriter(out + "/" + name) as tif:
        tif.write(colour, subifds=1, tile=(64, 64), compression="zlib", **resolution)
        tif.write(colour[::2, ::2], subfiletype=1, tile=(64, 64), compression="zlib")
    print("%s\t%s\t%s" % (name, "24-bit colour with a half-size copy in a SubIFD", ""))


main()
