#!/usr/bin/python3
"""Converts a WOFF font with TrueType outlines into a plain .ttf file.

Usage: woff_to_ttf.py IN.woff OUT.ttf
"""
import sys
from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    if "glyf" not in font:
        sys.exit(f"{sys.argv[1]}: no TrueType outlines")
    font.flavor = None
    font.save(sys.argv[2])


if __name__ == "__main__":
    main()
