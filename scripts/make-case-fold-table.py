#!/usr/bin/python3
# Prints the runs of message/IdCaseFold.cpp's table: every character whose
# simple case folding is another single character, from the Unicode
# character database of the Python that runs it. A run is
# {first, last, delta, stride}: first, first + stride, ... last each fold to
# themselves plus delta.
import unicodedata
import sys

folds = {}
for code in range(0x110000):
    if 0xD800 <= code <= 0xDFFF:
        continue
    ch = chr(code)
    full = ch.casefold()
    if len(full) == 1 and full != ch:
        folds[code] = ord(full)
    elif len(full) > 1:
        # Full folding gives several characters; the simple one is the lower case, when single.
        lower = ch.lower()
        if len(lower) == 1 and lower != ch:
            folds[code] = ord(lower)

codes = sorted(folds)
i = 0
while i < len(codes):
    first = codes[i]
    delta = folds[first] - first
    ends = {}
    for stride in (1, 2):
        j = i
        while j + 1 < len(codes) and codes[j + 1] == codes[j] + stride and folds[codes[j + 1]] - codes[j + 1] == delta:
            j += 1
        ends[stride] = j
    stride = 2 if ends[2] > ends[1] else 1
    print("    {0x%04X, 0x%04X, %d, %d}," % (first, codes[ends[stride]], delta, stride))
    i = ends[stride] + 1
print("Unicode", unicodedata.unidata_version, file=sys.stderr)
