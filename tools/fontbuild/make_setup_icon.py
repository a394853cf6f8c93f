#!/usr/bin/python3
"""Draws the font setup tool's icon: the launcher's navy tile with the Hangul syllable GA
and the Thai letter KO KAI in the bundled fallback font, and a small green badge.

Usage: make_setup_icon.py FONT.ttf OUT.ico
"""
import sys
from PIL import Image, ImageDraw, ImageFont

SIZES = [16, 24, 32, 48, 64, 128, 256]
SCALE = 4


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def draw(size, font_path):
    big = size * SCALE
    tile = Image.new("RGBA", (big, big))
    pixels = tile.load()
    top, bottom = (28, 40, 66, 255), (14, 20, 36, 255)
    for y in range(big):
        colour = lerp(top, bottom, y / (big - 1))
        for x in range(big):
            pixels[x, y] = colour
    mask = Image.new("L", (big, big), 0)
    inset = max(1, big // 32)
    ImageDraw.Draw(mask).rounded_rectangle((inset, inset, big - inset - 1, big - inset - 1),
                                           radius=big // 5, fill=255)
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    image.paste(tile, (0, 0), mask)

    d = ImageDraw.Draw(image)
    if size >= 32:
        korean = ImageFont.truetype(font_path, int(big * 0.50))
        thai = ImageFont.truetype(font_path, int(big * 0.40))
        d.text((big * 0.36, big * 0.42), "\uac00", font=korean, fill=(240, 244, 250, 255), anchor="mm")
        d.text((big * 0.70, big * 0.66), "\u0e01", font=thai, fill=(150, 240, 170, 255), anchor="mm")
    else:
        korean = ImageFont.truetype(font_path, int(big * 0.78))
        d.text((big * 0.50, big * 0.50), "\uac00", font=korean, fill=(240, 244, 250, 255), anchor="mm")
    radius = big * 0.13
    cx, cy = big * 0.80, big * 0.20
    d.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=(76, 200, 120, 255))
    return image.resize((size, size), Image.LANCZOS)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_setup_icon.py FONT.ttf OUT.ico")
    images = [draw(s, sys.argv[1]) for s in SIZES]
    images[-1].save(sys.argv[2], format="ICO", sizes=[(s, s) for s in SIZES],
                    append_images=images[:-1])


if __name__ == "__main__":
    main()
