#!/usr/bin/python3
"""Draws the launcher's lower-panel artwork (PNG resources 101 to 110).

Usage: make_panel_images.py OUT_FOLDER CAPTION_FONT.ttf
CAPTION_FONT is the bold face used for the button captions (Rubik Bold).
The images are drawn at four times their size and scaled down for smooth edges.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

S = 4  # supersampling factor


def rgba(value):
    """0xAARRGGBB to an RGBA tuple."""
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255, (value >> 24) & 255)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def vertical_gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGBA", size)
    d = ImageDraw.Draw(image)
    for y in range(h):
        d.line([(0, y), (w, y)], fill=lerp(top, bottom, y / max(1, h - 1)))
    return image


def rounded_mask(size, box, radius):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=radius, fill=255)
    return mask


def finish(image, size):
    return image.resize(size, Image.LANCZOS)


def panel():
    w, h = 786 * S, 180 * S
    image = vertical_gradient((w, h), rgba(0xFFB4E0F4), rgba(0xFFDDF2E4))
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    # Two soft rolling hills across the bottom, mint and green.
    for colour, base, amplitude, phase, period in (
        (rgba(0x70A8DCA0), 0.62, 0.10, 0.3, 1.1),
        (rgba(0x9078C67A), 0.78, 0.08, 1.7, 0.8),
    ):
        points = [(0, h)]
        for x in range(0, w + S, S * 2):
            t = x / w
            y = h * (base - amplitude * math.sin(2 * math.pi * (t * period) + phase))
            points.append((x, y))
        points.append((w, h))
        d.polygon(points, fill=colour)
    layer = layer.filter(ImageFilter.GaussianBlur(S))
    image.alpha_composite(layer)
    # Faint light rays from the upper left.
    rays = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    rd = ImageDraw.Draw(rays)
    for i in range(5):
        x0 = w * (0.05 + i * 0.09)
        rd.polygon([(x0, 0), (x0 + w * 0.035, 0), (x0 + w * 0.16, h), (x0 + w * 0.10, h)],
                   fill=(255, 255, 255, 22))
    rays = rays.filter(ImageFilter.GaussianBlur(6 * S))
    image.alpha_composite(rays)
    return finish(image, (786, 180))


def caption(image, box, text, font_path, size, fill, shadow):
    d = ImageDraw.Draw(image)
    font = ImageFont.truetype(font_path, size * S)
    left, top, right, bottom = d.textbbox((0, 0), text, font=font)
    x = box[0] + (box[2] - box[0] - (right - left)) / 2 - left
    y = box[1] + (box[3] - box[1] - (bottom - top)) / 2 - top
    if shadow:
        d.text((x, y + 2 * S), text, font=font, fill=shadow)
    d.text((x, y), text, font=font, fill=fill)


def big_button(text, top, bottom, outline, glow, font_path):
    w, h = 279 * S, 93 * S
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    box = (10 * S, 8 * S, w - 10 * S, h - 14 * S)
    radius = 22 * S
    # Drop shadow, and for hover images a soft coloured glow.
    shadow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle((box[0], box[1] + 6 * S, box[2], box[3] + 6 * S), radius,
                                             fill=(40, 70, 30, 90))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(4 * S)))
    if glow:
        halo = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        ImageDraw.Draw(halo).rounded_rectangle(box, radius, fill=glow)
        image.alpha_composite(halo.filter(ImageFilter.GaussianBlur(6 * S)))
    body = vertical_gradient((w, h), top, bottom)
    image.paste(body, (0, 0), rounded_mask((w, h), box, radius))
    # Glossy upper half.
    gloss = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(gloss).rounded_rectangle((box[0] + 6 * S, box[1] + 4 * S, box[2] - 6 * S,
                                             (box[1] + box[3]) // 2), radius - 6 * S, fill=(255, 255, 255, 60))
    image.alpha_composite(gloss.filter(ImageFilter.GaussianBlur(2 * S)))
    ImageDraw.Draw(image).rounded_rectangle(box, radius, outline=outline, width=3 * S)
    caption(image, box, text, font_path, 30, rgba(0xFFFFFFF5), (20, 60, 10, 110))
    return finish(image, (279, 93))


def exit_button(fill, outline, text_colour, font_path):
    w, h = 226 * S, 33 * S
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    box = (2 * S, 2 * S, w - 2 * S, h - 3 * S)
    shadow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle((box[0], box[1] + 2 * S, box[2], box[3] + 2 * S), 12 * S,
                                             fill=(60, 80, 40, 60))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(S)))
    ImageDraw.Draw(image).rounded_rectangle(box, 12 * S, fill=fill, outline=outline, width=2 * S)
    caption(image, box, "EXIT", font_path, 17, text_colour, None)
    return finish(image, (226, 33))


def row_icon(circle, glyph):
    size = 34 * S
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    lighter = lerp(circle, (255, 255, 255, 255), 0.25)
    disc = vertical_gradient((size, size), lighter, circle)
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).ellipse((S, S, size - S, size - S), fill=255)
    image.paste(disc, (0, 0), mask)
    d.ellipse((3 * S, 3 * S, size - 3 * S, size - 3 * S), outline=(255, 255, 255, 180), width=2 * S)
    white = (255, 255, 255, 255)
    c = size / 2
    if glyph == "check":
        d.line([(c - 7 * S, c), (c - 2 * S, c + 5 * S), (c + 7 * S, c - 5 * S)], fill=white, width=3 * S,
               joint="curve")
    elif glyph == "down":
        d.line([(c, c - 8 * S), (c, c + 5 * S)], fill=white, width=3 * S)
        d.polygon([(c - 6 * S, c + 1 * S), (c + 6 * S, c + 1 * S), (c, c + 8 * S)], fill=white)
    elif glyph == "play":
        d.polygon([(c - 4 * S, c - 7 * S), (c - 4 * S, c + 7 * S), (c + 7 * S, c)], fill=white)
    return finish(image, (34, 34))


def main():
    out, font = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    green_top, green_bottom = rgba(0xFF7EDF1B), rgba(0xFF299E09)
    green_hover_top, green_hover_bottom = rgba(0xFF96EE2D), rgba(0xFF34B40C)
    blue_top, blue_bottom = rgba(0xFF5CC0F2), rgba(0xFF1B78C2)
    blue_hover_top, blue_hover_bottom = rgba(0xFF7CD2FA), rgba(0xFF2A8AD6)
    gold = rgba(0xFFEAC433)
    images = {
        101: panel(),
        102: big_button("GAME START", green_top, green_bottom, gold, None, font),
        103: big_button("GAME START", green_hover_top, green_hover_bottom, gold, (150, 240, 60, 150), font),
        104: big_button("UPDATE", blue_top, blue_bottom, gold, None, font),
        105: big_button("UPDATE", blue_hover_top, blue_hover_bottom, gold, (110, 200, 250, 150), font),
        106: exit_button(rgba(0xEEFFFFF8), rgba(0xFFD2DAB4), rgba(0xFF505C46), font),
        107: exit_button(rgba(0xFFFAFFEB), rgba(0xFF9CCB5E), rgba(0xFF2F3A26), font),
        108: row_icon(rgba(0xFF57B124), "check"),
        109: row_icon(rgba(0xFF46A8E2), "down"),
        110: row_icon(rgba(0xFF43BC4D), "play"),
    }
    for number, image in images.items():
        image.save(os.path.join(out, f"{number}.png"), optimize=True)


if __name__ == "__main__":
    main()
