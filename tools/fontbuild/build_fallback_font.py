#!/usr/bin/python3
"""Builds the fallback font that ryn_font_setup installs: "Varkon RYN Unicode".

The Hangul (syllables, conjoining and compatibility jamo) and Basic Latin glyphs come from
NanumGothic (Debian package fonts-nanum), the Thai glyphs and their mark positioning from
Noto Sans Thai (fonts-noto-core). Both are licensed under the SIL Open Font License 1.1.
The merged font gets its own names, so that none of the reserved font names of the
originals ("Nanum", "NanumGothic", ...) appears in it, and the licence text with both
copyright statements is written beside it.

Run with Debian's Python and python3-fonttools:
    /usr/bin/python3 tools/fontbuild/build_fallback_font.py fontsetup/resources
The output is reproducible: the same input packages give the same bytes.
"""
import hashlib
import os
import re
import sys
import tempfile

from fontTools import subset
from fontTools.merge import Merger
from fontTools.ttLib import TTFont, newTable

KOREAN_SOURCE = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
THAI_SOURCE = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf"
NANUM_COPYRIGHT = "/usr/share/doc/fonts-nanum/copyright"

FAMILY = "Varkon RYN Unicode"
POSTSCRIPT = "VarkonRYNUnicode-Regular"
FILE_NAME = "VarkonRYNUnicode.ttf"
LICENCE_NAME = "VarkonRYNUnicode-OFL.txt"
VERSION = "1.000"
# 2026-01-01 00:00:00 UTC in seconds since 1904-01-01, the font clock's epoch.
FIXED_TIMESTAMP = 3850156800

BASIC_LATIN = list(range(0x20, 0x7F)) + [0xA0]
HANGUL = (list(range(0x1100, 0x1200)) + list(range(0x3131, 0x318F)) +
          list(range(0xAC00, 0xD7A4)))
# U+25CC is the dotted circle that shaping engines place under a lone Thai mark.
THAI = list(range(0x0E00, 0x0E80)) + [0x25CC]

COPYRIGHT = ("Copyright (c) 2010, NAVER Corporation (http://www.nhncorp.com), "
             "Hangul and Latin glyphs. Copyright 2016 Google Inc., Thai glyphs. "
             "Merged and renamed for the RYN client, 2026.")
LICENCE_DESCRIPTION = ("This Font Software is licensed under the SIL Open Font License, "
                       "Version 1.1. This Font Software is distributed on an \"AS IS\" "
                       "BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express "
                       "or implied. See the SIL Open Font License for the specific language, "
                       "permissions and limitations governing your use of this Font Software.")
LICENCE_URL = "https://openfontlicense.org"

# OS/2 code page bits: Latin 1, Thai (874), Korean Wansung (949).
CODE_PAGE_BITS = (0, 16, 19)


def subset_font(source, unicodes, target):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.glyph_names = False
    options.drop_tables += ["TSI0", "TSI1", "TSI2", "TSI3", "TSI5", "DSIG"]
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    missing = [code for code in unicodes if code not in font.getBestCmap()]
    subset.save_font(font, target, options)
    return missing


def read_ofl_text():
    """The OFL 1.1 text as Debian's fonts-nanum copyright file quotes it."""
    with open(NANUM_COPYRIGHT, encoding="utf-8") as stream:
        text = stream.read()
    start = text.index(" SIL OPEN FONT LICENSE")
    end = text.index("\n\n", start)
    lines = []
    for line in text[start:end].split("\n"):
        line = line[1:] if line.startswith(" ") else line
        lines.append("" if line == "." else line.rstrip())
    return "\n".join(lines).strip() + "\n"


def set_names(font):
    table = newTable("name")
    table.names = []
    records = {
        0: COPYRIGHT,
        1: FAMILY,
        2: "Regular",
        3: VERSION + ";RYN;" + POSTSCRIPT,
        4: FAMILY,
        5: "Version " + VERSION,
        6: POSTSCRIPT,
        13: LICENCE_DESCRIPTION,
        14: LICENCE_URL,
    }
    for name_id, text in records.items():
        table.setName(text, name_id, 3, 1, 0x409)
        table.setName(text, name_id, 1, 0, 0)
    font["name"] = table


def finish(font):
    set_names(font)
    os2 = font["OS/2"]
    os2.fsType = 0  # installable
    os2.achVendID = "NONE"
    os2.recalcUnicodeRanges(font)
    os2.ulCodePageRange1 = sum(1 << bit for bit in CODE_PAGE_BITS)
    os2.ulCodePageRange2 = 0
    os2.usWeightClass = 400
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | 0b1000000  # REGULAR only
    head = font["head"]
    head.fontRevision = float(VERSION)
    head.created = FIXED_TIMESTAMP
    head.modified = FIXED_TIMESTAMP
    head.macStyle = 0
    post = font["post"]
    post.formatType = 3.0
    post.extraNames = []
    post.mapping = {}
    # Unhinted outlines: smooth rendering at every size.
    gasp = newTable("gasp")
    gasp.version = 1
    gasp.gaspRange = {0xFFFF: 0x000A}
    font["gasp"] = gasp


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: build_fallback_font.py OUTPUT_FOLDER")
    output = sys.argv[1]
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        korean = os.path.join(scratch, "korean.ttf")
        thai = os.path.join(scratch, "thai.ttf")
        missing = subset_font(KOREAN_SOURCE, BASIC_LATIN + HANGUL, korean)
        # NanumGothic has the modern conjoining jamo only; the archaic ones stay uncovered.
        unexpected = [code for code in missing if not 0x1100 <= code <= 0x11FF]
        if unexpected:
            sys.exit("NanumGothic lacks expected characters: %s" % unexpected[:10])
        missing = subset_font(THAI_SOURCE, THAI, thai)
        if any(0x0E01 <= code <= 0x0E3A or 0x0E3F <= code <= 0x0E5B for code in missing):
            sys.exit("Noto Sans Thai lacks expected characters: %s" % missing[:10])

        merged = Merger().merge([korean, thai])
        finish(merged)
        merged.recalcTimestamp = False
        target = os.path.join(output, FILE_NAME)
        merged.save(target, reorderTables=True)

    # A second load checks what was written and makes the saved form canonical.
    font = TTFont(target, recalcTimestamp=False)
    cmap = font.getBestCmap()
    for code in (0x0E01, 0x0E48, 0xAC00, 0xD7A3, 0x1100, 0x3131, 0x41):
        if code not in cmap:
            sys.exit("merged font lacks U+%04X" % code)
    if font["name"].getDebugName(1) != FAMILY:
        sys.exit("merged font has the wrong family name")

    licence = ("Varkon RYN Unicode (" + FILE_NAME + ")\n\n"
               "This font is a Modified Version, under the SIL Open Font License 1.1, of:\n\n"
               "- NanumGothic, Copyright (c) 2010, NAVER Corporation (http://www.nhncorp.com),\n"
               "  with Reserved Font Name Nanum, Naver Nanum, NanumGothic, Naver NanumGothic,\n"
               "  NanumMyeongjo, Naver NanumMyeongjo, NanumBrush, Naver NanumBrush, NanumPen,\n"
               "  Naver NanumPen, Naver NanumGothicEco, NanumGothicEco, Naver NanumMyeongjoEco,\n"
               "  NanumMyeongjoEco, Naver NanumGothicLight, NanumGothicLight, NanumBarunGothic,\n"
               "  Naver NanumBarunGothic (Hangul and Basic Latin glyphs);\n"
               "- Noto Sans Thai, Copyright 2016 Google Inc. All Rights Reserved.\n"
               "  (Thai glyphs and their positioning).\n\n"
               "It was made from the fonts of Debian's packages fonts-nanum and fonts-noto-core\n"
               "by tools/fontbuild/build_fallback_font.py (subset, merged, renamed, unhinted).\n"
               "None of the Reserved Font Names above is used by this Modified Version.\n\n"
               + read_ofl_text())
    with open(os.path.join(output, LICENCE_NAME), "w", encoding="utf-8", newline="\r\n") as stream:
        stream.write(licence)

    with open(target, "rb") as stream:
        digest = hashlib.sha256(stream.read()).hexdigest()
    print("%s: %d bytes, %d glyphs, sha256 %s" % (target, os.path.getsize(target),
                                                   len(font.getGlyphOrder()), digest))


if __name__ == "__main__":
    main()
