#!/usr/bin/env python3
"""Draws the pictures of the scanner window and its preview window into a folder:
the icon-button bitmaps (IDD_*.bmp, 32 x 32, 24 bits, grey background), the preview
window's cursors (*.cur, 32 x 32, black and white with a mask) and the window icon
(IDMAIN.ico, 32 x 32 and 16 x 16). Plain Python 3, no modules beyond the standard library.

Usage: make_pictures.py OUTPUT_FOLDER  (writes pictures.stamp last, for the build to depend on)
"""
import math
import struct
import sys
from pathlib import Path

GREY = (192, 192, 192)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
SHADOW = (128, 128, 128)
DARK = (64, 64, 64)
BLUE = (0, 0, 160)
LIGHT_BLUE = (160, 200, 255)
GREEN = (0, 128, 0)
YELLOW = (255, 255, 160)
ORANGE = (200, 110, 40)
BROWN = (110, 60, 20)
RED = (200, 0, 0)


class Canvas:
    """Pixels of a square picture; shapes are given in a 32-unit space and sampled at the
    pixel centres, so that the same drawing serves 32 and 16 pixels."""

    def __init__(self, size, fill):
        self.size = size
        self.unit = size / 32.0
        self.px = [[fill for _ in range(size)] for _ in range(size)]

    def _each(self, inside):
        for y in range(self.size):
            for x in range(self.size):
                ux, uy = (x + 0.5) / self.unit, (y + 0.5) / self.unit
                if inside(ux, uy):
                    yield x, y

    def paint(self, inside, colour):
        for x, y in list(self._each(inside)):
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Filled rectangle, x0..x1 and y0..y1 in units, right and bottom exclusive."""
        self.paint(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)

    def frame(self, x0, y0, x1, y1, colour, w=1):
        self.paint(lambda x, y: x0 <= x < x1 and y0 <= y < y1 and not (
            x0 + w <= x < x1 - w and y0 + w <= y < y1 - w), colour)

    def line(self, x0, y0, x1, y1, colour, w=1.0):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1.0

        def near(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
        self.paint(near, colour)

    def disc(self, cx, cy, r, colour):
        self.paint(lambda x, y: math.hypot(x - cx, y - cy) <= r, colour)

    def ring(self, cx, cy, r, colour, w=2.0):
        self.paint(lambda x, y: r - w <= math.hypot(x - cx, y - cy) <= r, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit
        self.paint(inside, colour)


# ---------------------------------------------------------------------------------------
# Icon-button bitmaps. Each is a raised button (white top-left, shadow bottom-right); the
# pressed and selected states are sunken and their drawing moves one pixel down and right.

def button(pressed):
    c = Canvas(32, GREY)
    light, dark = (SHADOW, WHITE) if pressed else (WHITE, SHADOW)
    c.rect(0, 0, 32, 1, light)
    c.rect(0, 0, 1, 32, light)
    c.rect(0, 31, 32, 32, dark)
    c.rect(31, 0, 32, 32, dark)
    if not pressed:
        c.rect(1, 30, 31, 31, SHADOW)
        c.rect(30, 1, 31, 31, SHADOW)
    return c


class Shifted:
    """Draws onto a canvas with every coordinate moved by (d, d)."""

    def __init__(self, canvas, d):
        self.c, self.d = canvas, d

    def __getattr__(self, name):
        method = getattr(self.c, name)
        d = self.d

        def moved(*args, **kwargs):
            if name == "polygon":
                return method([(x + d, y + d) for x, y in args[0]], *args[1:], **kwargs)
            n = {"rect": 4, "frame": 4, "line": 4, "disc": 2, "ring": 2}[name]
            shifted = [a + d for a in args[:n]]
            return method(*shifted, *args[n:], **kwargs)
        return moved


def draw_magnifier(c, glass, sign=None, ink=BLACK):
    c.disc(13, 13, 8, glass)
    c.ring(13, 13, 8.5, ink, 2)
    c.line(19, 19, 26, 26, ink, 3.5)
    if sign:
        c.line(9, 13, 17, 13, ink, 2)
        if sign == "+":
            c.line(13, 9, 13, 17, ink, 2)


def draw_flatbed(c):
    # The scanner seen from the front, a page on its glass.
    c.polygon([(4, 18), (10, 12), (28, 12), (28, 22), (4, 26)], DARK)
    c.polygon([(5, 18), (10, 13), (27, 13), (22, 18)], LIGHT_BLUE)
    c.rect(4, 18, 22, 26, SHADOW)
    c.polygon([(11, 6), (22, 6), (20, 16), (9, 16)], WHITE)
    c.line(12, 9, 20, 9, BLACK, 1)
    c.line(11.5, 12, 19, 12, BLACK, 1)
    c.rect(6, 22, 9, 24, GREEN)


def draw_film(c, frame_colour, picture_colour):
    # A strip of film with sprocket holes and two frames.
    c.rect(3, 8, 29, 24, BLACK)
    for x in range(5, 28, 4):
        c.rect(x, 9, x + 2, 11, WHITE)
        c.rect(x, 21, x + 2, 23, WHITE)
    for x0 in (5, 17):
        c.rect(x0, 12, x0 + 10, 20, frame_colour)
        c.polygon([(x0, 20), (x0 + 4, 15), (x0 + 7, 18), (x0 + 10, 14), (x0 + 10, 20)], picture_colour)


def draw_feeder(c):
    # The scanner with a sheet feeder on top, paper going in.
    c.rect(4, 20, 28, 27, DARK)
    c.rect(5, 21, 27, 24, SHADOW)
    c.polygon([(8, 20), (12, 12), (26, 12), (24, 20)], SHADOW)
    c.polygon([(11, 12), (14, 4), (26, 4), (24, 12)], WHITE)
    c.line(15, 7, 23, 7, BLACK, 1)
    c.line(14, 10, 22, 10, BLACK, 1)
    c.line(18, 14, 18, 19, GREEN, 2)
    c.polygon([(15, 17), (21, 17), (18, 20)], GREEN)


def draw_page(c, x, y, ink=BLACK, paper=WHITE):
    c.rect(x, y, x + 11, y + 15, ink)
    c.rect(x + 1, y + 1, x + 10, y + 14, paper)
    for row in range(4, 13, 3):
        c.line(x + 2.5, y + row, x + 8.5, y + row, ink, 1)


def draw_single(c, ink=BLACK, paper=WHITE):
    draw_page(c, 10, 8, ink, paper)


def draw_batch(c, ink=BLACK, paper=WHITE):
    for i in range(3):
        draw_page(c, 6 + 4 * i, 4 + 4 * i, ink, paper)


def draw_curve(c):
    # The tonal curve: axes and an S-shaped curve through a grid.
    c.rect(6, 6, 27, 27, WHITE)
    for g in (11, 16, 21):
        c.line(g, 6, g, 26, LIGHT_BLUE, 1)
        c.line(6, g, 26, g, LIGHT_BLUE, 1)
    c.line(6, 5, 6, 27, BLACK, 1.5)
    c.line(5, 27, 27, 27, BLACK, 1.5)
    points = [(6 + t, 26 - 20 * (0.5 - 0.5 * math.cos(math.pi * t / 20))) for t in range(0, 21)]
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        c.line(ax, ay, bx, by, RED, 2)


def batch_mark(c):
    # Batch-mode sources: a small stack of pages in the top-right corner.
    for i in range(2):
        c.rect(21 + 2 * i, 3 + 2 * i, 28 + 2 * i, 11 + 2 * i, BLACK)
        c.rect(22 + 2 * i, 4 + 2 * i, 27 + 2 * i, 10 + 2 * i, YELLOW)


def disabled(c):
    """The usual look of a greyed picture: dark parts become shadow with a white relief."""
    inner = [row[:] for row in c.px]
    out = button(False)
    for y in range(2, 30):
        for x in range(2, 30):
            r, g, b = inner[y][x]
            if (r + g + b) < 3 * 150:
                out.px[y][x] = SHADOW
                if out.px[y + 1][x + 1] == GREY and x + 1 < 30 and y + 1 < 30:
                    out.px[y + 1][x + 1] = WHITE
    return out


def picture(draw, pressed=False, then=None):
    c = button(pressed)
    draw(Shifted(c, 1 if pressed else 0))
    if then:
        then(Shifted(c, 1 if pressed else 0))
    return c


def bitmaps():
    reflective = lambda c: draw_flatbed(c)
    positive = lambda c: draw_film(c, LIGHT_BLUE, GREEN)
    negative = lambda c: draw_film(c, ORANGE, BROWN)
    feeder = lambda c: draw_feeder(c)
    return {
        "IDD_9": picture(lambda c: draw_magnifier(c, WHITE)),
        "IDD_A": picture(lambda c: draw_magnifier(c, YELLOW, "+"), pressed=True),
        "IDD_S": disabled(picture(lambda c: draw_magnifier(c, WHITE))),
        "IDD_B": picture(reflective),
        "IDD_C": picture(positive),
        "IDD_D": picture(negative),
        "IDD_E": picture(feeder),
        "IDD_F": picture(feeder, pressed=True),
        "IDD_G": picture(reflective, pressed=True),
        "IDD_J": picture(draw_single, pressed=True),
        "IDD_K": picture(draw_batch),
        "IDD_I": picture(draw_single),
        "IDD_L": picture(draw_batch, pressed=True),
        "IDD_Q": disabled(picture(draw_single)),
        "IDD_R": disabled(picture(draw_batch)),
        "IDD_M": picture(draw_curve),
        "IDD_N": picture(draw_curve, pressed=True),
        "IDD_T": picture(reflective, then=batch_mark),
        "IDD_O": picture(positive, then=batch_mark),
        "IDD_P": picture(negative, then=batch_mark),
    }


def bmp_file(c):
    row_bytes = (c.size * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(c.size)):  # bottom-up rows
        row = bytearray()
        for r, g, b in c.px[y]:
            row += bytes((b, g, r))
        pixels += row + bytes(row_bytes - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, c.size, c.size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


# ---------------------------------------------------------------------------------------
# Cursors: each is a set of black pixels; a white outline is added around it, so that the
# cursor shows on dark and light previews alike. Hot spots are where the user aims.

INK, EDGE = 1, 2


def cursor_canvas():
    return Canvas(32, 0)


def arrow_head(c, tip, back, half_width):
    (tx, ty), (bx, by) = tip, back
    dx, dy = bx - tx, by - ty
    n = math.hypot(dx, dy)
    px, py = -dy / n * half_width, dx / n * half_width
    c.polygon([(tx, ty), (bx + px, by + py), (bx - px, by - py)], INK)


def double_arrow(c, a, b):
    (ax, ay), (bx, by) = a, b
    c.line(ax, ay, bx, by, INK, 2)
    f = 0.32
    arrow_head(c, a, (ax + (bx - ax) * f, ay + (by - ay) * f), 4.5)
    arrow_head(c, b, (bx + (ax - bx) * f, by + (ay - by) * f), 4.5)


def hand(c, x, y, s=1.0):
    # An open hand: palm, four fingers and a thumb, top-left at (x, y).
    for i, h in enumerate((7, 9, 9, 7)):
        fx = x + (1 + 3 * i) * s
        c.rect(fx, y + (9 - h) * s, fx + 2 * s, y + 10 * s, INK)
    c.rect(x + 1 * s, y + 9 * s, x + 12 * s, y + 16 * s, INK)
    c.polygon([(x + 12 * s, y + 12 * s), (x + 15 * s, y + 7 * s), (x + 16.5 * s, y + 8 * s),
               (x + 12 * s, y + 16 * s)], INK)


def hand_with_arrow(dx, dy):
    """A hand in the middle and an arrow pointing to the side the zoomed view scrolls to."""
    def draw(c):
        hand(c, 10, 10, 0.8)
        cx, cy = 15.5, 15.5
        tip = (cx + dx * 14, cy + dy * 14)
        back = (cx + dx * 9, cy + dy * 9)
        arrow_head(c, tip, back, 4)
        c.line(back[0], back[1], cx + dx * 7.5, cy + dy * 7.5, INK, 2)
    return draw


def zoom(sign):
    def draw(c):
        c.ring(12, 12, 9, INK, 2)
        c.line(18.5, 18.5, 27, 27, INK, 4)
        c.line(7.5, 12, 16.5, 12, INK, 2)
        if sign == "+":
            c.line(12, 7.5, 12, 16.5, INK, 2)
    return draw


def snap(c):
    c.line(15.5, 2, 15.5, 12, INK, 1)
    c.line(15.5, 19, 15.5, 29, INK, 1)
    c.line(2, 15.5, 12, 15.5, INK, 1)
    c.line(19, 15.5, 29, 15.5, INK, 1)


def stop(c):
    c.ring(15.5, 15.5, 10, INK, 3)
    c.line(8.5, 8.5, 22.5, 22.5, INK, 3)


CENTRE = (15, 15)


def cursors():
    """name -> (drawing, hot spot)"""
    return {
        "IDSIZENWSE": (lambda c: double_arrow(c, (5, 5), (26, 26)), CENTRE),
        "IDSIZENS": (lambda c: double_arrow(c, (15.5, 3), (15.5, 28)), CENTRE),
        "IDSIZENESW": (lambda c: double_arrow(c, (26, 5), (5, 26)), CENTRE),
        "IDSIZEWE": (lambda c: double_arrow(c, (3, 15.5), (28, 15.5)), CENTRE),
        "IDHAND1": (lambda c: hand(c, 7, 6, 1.1), CENTRE),
        "IDLHAND": (hand_with_arrow(-1, 0), (2, 15)),
        "IDRHAND": (hand_with_arrow(1, 0), (29, 15)),
        "IDUHAND": (hand_with_arrow(0, -1), (15, 2)),
        "IDDHAND": (hand_with_arrow(0, 1), (15, 29)),
        "IDLUHAND": (hand_with_arrow(-0.7071, -0.7071), (6, 6)),
        "IDRUHAND": (hand_with_arrow(0.7071, -0.7071), (25, 6)),
        "IDLDHAND": (hand_with_arrow(-0.7071, 0.7071), (6, 25)),
        "IDRDHAND": (hand_with_arrow(0.7071, 0.7071), (25, 25)),
        "IDZOOMIN": (zoom("+"), (12, 12)),
        "IDZOOMOUT": (zoom("-"), (12, 12)),
        "IDSNAP": (snap, CENTRE),
        "IDSTOP": (stop, CENTRE),
    }


def outline(c):
    ink = [row[:] for row in c.px]
    for y in range(32):
        for x in range(32):
            if ink[y][x] != INK and any(ink[y + j][x + i] == INK for j in (-1, 0, 1) for i in (-1, 0, 1)
                                        if 0 <= x + i < 32 and 0 <= y + j < 32):
                c.px[y][x] = EDGE


def mask_rows(c, bit_of):
    """1-bit rows, bottom-up, 4 bytes a row (32 pixels)."""
    data = bytearray()
    for y in reversed(range(32)):
        value = 0
        for x in range(32):
            value = (value << 1) | bit_of(c.px[y][x])
        data += value.to_bytes(4, "big")
    return bytes(data)


def cur_file(c, hot):
    # XOR bits: 1 = white; AND bits: 1 = transparent. Black is AND 0, XOR 0.
    xor = mask_rows(c, lambda v: 1 if v == EDGE else 0)
    and_ = mask_rows(c, lambda v: 1 if v == 0 else 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor) + len(and_), 0, 0, 2, 0)
    image += palette + xor + and_
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    return directory + entry + image


# ---------------------------------------------------------------------------------------
# The window icon: the flatbed scanner with a page, on a transparent ground, 32 and 16 pixels.

def main_icon(size):
    c = Canvas(size, None)
    c.polygon([(2, 17), (9, 10), (30, 10), (30, 22), (2, 28)], DARK)
    c.polygon([(4, 17), (10, 12), (28, 12), (22, 17)], LIGHT_BLUE)
    c.rect(2, 17, 23, 28, SHADOW)
    c.polygon([(10, 2), (23, 2), (21, 15), (8, 15)], WHITE)
    c.frame(10, 2, 23, 3, BLACK)
    c.line(11.5, 6, 21, 6, BLUE, 2)
    c.line(11, 10.5, 20.5, 10.5, BLUE, 2)
    c.rect(4, 22, 9, 25, GREEN)
    return c


def ico_file(canvases):
    images = []
    for c in canvases:
        n = c.size
        xor = bytearray()
        row_bytes = (n * 3 + 3) & ~3
        for y in reversed(range(n)):
            row = bytearray()
            for p in c.px[y]:
                r, g, b = p if p is not None else BLACK
                row += bytes((b, g, r))
            xor += row + bytes(row_bytes - len(row))
        and_ = bytearray()
        mask_bytes = ((n + 31) // 32) * 4
        for y in reversed(range(n)):
            value = 0
            for x in range(n):
                value = (value << 1) | (1 if c.px[y][x] is None else 0)
            value <<= mask_bytes * 8 - n
            and_ += value.to_bytes(mask_bytes, "big")
        header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 24, 0, len(xor) + len(and_), 0, 0, 0, 0)
        images.append((n, header + bytes(xor) + bytes(and_)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: make_pictures.py OUTPUT_FOLDER")
    folder = Path(argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, c in bitmaps().items():
        (folder / f"{name}.bmp").write_bytes(bmp_file(c))
    for name, (draw, hot) in cursors().items():
        c = cursor_canvas()
        draw(c)
        outline(c)
        (folder / f"{name}.cur").write_bytes(cur_file(c, hot))
    (folder / "IDMAIN.ico").write_bytes(ico_file([main_icon(32), main_icon(16)]))
    (folder / "pictures.stamp").write_text("drawn\n")


if __name__ == "__main__":
    main(sys.argv)
