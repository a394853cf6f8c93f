#!/usr/bin/python3
"""Draws the application icon: a rounded dark tile with a faceted green crystal.

Writes an .ico holding PNG images of 16, 24, 32, 48, 64, 128 and 256 pixels.
Usage: make_icon.py OUT.ico
"""
import sys
from PIL import Image, ImageDraw, ImageFilter

SIZES = [16, 24, 32, 48, 64, 128, 256]
SCALE = 4


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def draw(size):
    big = size * SCALE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))

    # Tile: vertical gradient from deep navy to slate, clipped to a rounded square.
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
    image.paste(tile, (0, 0), mask)

    # Crystal: a tall diamond split into light and dark facets.
    d = ImageDraw.Draw(image)
    cx, cy = big / 2, big / 2
    w, h = big * 0.30, big * 0.40
    top_p, right_p, bottom_p, left_p = (cx, cy - h), (cx + w, cy), (cx, cy + h), (cx - w, cy)
    mid_top, mid_bottom = (cx, cy - h * 0.15), (cx, cy + h * 0.15)
    glow = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    ImageDraw.Draw(glow).polygon([top_p, right_p, bottom_p, left_p], fill=(76, 200, 120, 150))
    glow = glow.filter(ImageFilter.GaussianBlur(big / 14))
    image.alpha_composite(glow)
    d = ImageDraw.Draw(image)
    d.polygon([top_p, mid_top, left_p], fill=(150, 240, 170, 255))
    d.polygon([top_p, right_p, mid_top], fill=(96, 214, 132, 255))
    d.polygon([left_p, mid_top, mid_bottom], fill=(70, 190, 110, 255))
    d.polygon([mid_top, right_p, mid_bottom], fill=(46, 150, 86, 255))
    d.polygon([left_p, mid_bottom, bottom_p], fill=(40, 138, 78, 255))
    d.polygon([mid_bottom, right_p, bottom_p], fill=(26, 104, 58, 255))
    return image.resize((size, size), Image.LANCZOS)


def main():
    images = [draw(s) for s in SIZES]
    images[-1].save(sys.argv[1], format="ICO", sizes=[(s, s) for s in SIZES],
                    append_images=images[:-1])


if __name__ == "__main__":
    main()
