#!/usr/bin/env python3
"""Draws the window's own pictures as XPM files beside this script:

EXPMGR_STATE.xpm  64 x 16, four 16 x 16 marker images side by side on olive, which the
                  window turns transparent when it cuts the strip:
                  0 a green tick, 1 the tick with a small clock at its upper left,
                  2 a red prohibition sign with the small clock, 3 the prohibition sign alone.
MAINICON.xpm      32 x 32, the application icon: a wristwatch face seen from the front,
                  transparent corners.
*@2x.xpm          the same pictures drawn at twice the size for screens scaled by 2:
                  the shapes are drawn again at the finer grid, not blown up.
EXPMGR_STATE-dark.xpm (and -dark@2x.xpm)
                  the marker strip for a dark desktop theme: a dark shape against the
                  background (the tick's green rim) takes its light sibling
                  (dark_pictures.py).

Both use the classic 16-colour palette.

The application icon also goes to the desktop's icon theme, drawn from the same shapes
with smooth edges: icons/hicolor/scalable/apps/ID.svg and icons/hicolor/NxN/apps/ID.png
for the sizes in ICON_SIZES.

Usage: draw-window-images.py [output-directory]
"""

import math
import os
import struct
import sys
import zlib

import dark_pictures

APP_ID = "de.tarvimo.Tarvimo"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

PALETTE = {
    "o": "#808000",   # olive: the strip's background, transparent once loaded
    ".": "None",      # transparent (icon corners)
    "k": "#000000",   # black
    "m": "#800000",   # maroon
    "g": "#008000",   # green
    "n": "#000080",   # navy
    "t": "#008080",   # teal
    "s": "#C0C0C0",   # silver
    "d": "#808080",   # grey
    "r": "#FF0000",   # red
    "l": "#00FF00",   # lime
    "y": "#FFFF00",   # yellow
    "b": "#0000FF",   # blue
    "a": "#00FFFF",   # aqua
    "w": "#FFFFFF",   # white
}


class Canvas:
    """A picture of width x height units, drawn at `scale` pixels per unit."""

    def __init__(self, width, height, fill, scale=1):
        self.scale = scale
        self.width, self.height = width * scale, height * scale
        self.px = [[fill] * self.width for _ in range(self.height)]

    def put(self, x, y, c):
        """Fills the unit square at (x, y)."""
        for py in range(y * self.scale, (y + 1) * self.scale):
            for px in range(x * self.scale, (x + 1) * self.scale):
                if 0 <= px < self.width and 0 <= py < self.height:
                    self.px[py][px] = c

    def paint(self, c, inside):
        """Sets every pixel whose centre, in units, satisfies inside(x, y)."""
        for y in range(self.height):
            for x in range(self.width):
                if inside((x + 0.5) / self.scale, (y + 0.5) / self.scale):
                    self.px[y][x] = c

    def blit(self, other, dx, dy, skip):
        """Copies `other` (drawn at the same scale) to the unit position (dx, dy)."""
        for y in range(other.height):
            for x in range(other.width):
                if other.px[y][x] != skip:
                    px, py = x + dx * self.scale, y + dy * self.scale
                    if 0 <= px < self.width and 0 <= py < self.height:
                        self.px[py][px] = other.px[y][x]

    def xpm(self, name):
        used = sorted({c for row in self.px for c in row})
        lines = ["/* XPM */", "static const char *%s[] = {" % name,
                 '"%d %d %d 1",' % (self.width, self.height, len(used))]
        lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
        lines += ['"%s",' % "".join(row) for row in self.px]
        lines[-1] = lines[-1].rstrip(",")
        lines.append("};")
        return "\n".join(lines) + "\n"


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def tick(scale):
    c = Canvas(16, 16, "o", scale)
    strokes = [(2.5, 8.5, 6.0, 12.0), (6.0, 12.0, 13.5, 3.0)]
    c.paint("g", lambda x, y: min(segment_distance(x, y, *s) for s in strokes) <= 1.9)
    c.paint("l", lambda x, y: min(segment_distance(x, y, *s) for s in strokes) <= 0.8)
    return c


def prohibition(scale):
    c = Canvas(16, 16, "o", scale)
    cx = cy = 8.0
    c.paint("r", lambda x, y: 5.0 <= math.hypot(x - cx, y - cy) <= 7.3)
    c.paint("r", lambda x, y: math.hypot(x - cx, y - cy) < 5.5
            and segment_distance(x, y, 12.0, 4.0, 4.0, 12.0) <= 1.3)
    return c


def small_clock(scale):
    """A 7 x 7 clock face: red rim, white face, blue hour marks, black hands."""
    c = Canvas(7, 7, "o", scale)
    c.paint("r", lambda x, y: math.hypot(x - 3.5, y - 3.5) <= 3.6)
    c.paint("w", lambda x, y: math.hypot(x - 3.5, y - 3.5) <= 2.5)
    if scale == 1:
        for x, y in [(3, 1), (5, 3), (3, 5), (1, 3)]:
            c.put(x, y, "b")
        for x, y in [(3, 2), (3, 3), (4, 3)]:
            c.put(x, y, "k")
        # Round off the rim's corners so the face reads as a circle.
        for x, y in [(0, 0), (6, 0), (0, 6), (6, 6)]:
            c.put(x, y, "o")
    else:
        # Room for real hands: marks on the rim, thin hands at three o'clock.
        for x, y in [(3.5, 1.5), (5.5, 3.5), (3.5, 5.5), (1.5, 3.5)]:
            c.paint("b", lambda px, py, x=x, y=y: math.hypot(px - x, py - y) <= 0.45)
        c.paint("k", lambda x, y: segment_distance(x, y, 3.5, 3.5, 3.5, 1.9) <= 0.3)
        c.paint("k", lambda x, y: segment_distance(x, y, 3.5, 3.5, 4.9, 3.5) <= 0.3)
    return c


def marker_strip(scale):
    strip = Canvas(64, 16, "o", scale)
    images = [tick(scale), tick(scale), prohibition(scale), prohibition(scale)]
    clock = small_clock(scale)
    images[1].blit(clock, 0, 0, "o")
    images[2].blit(clock, 0, 0, "o")
    for index, image in enumerate(images):
        strip.blit(image, index * 16, 0, "o")
    return strip


class Shape:
    """One filled shape of the icon: its colour, a signed distance in units (negative
    inside), and the same shape as an SVG element."""

    def __init__(self, colour, distance, svg):
        self.colour, self.distance, self.svg = colour, distance, svg


def box(colour, x0, y0, x1, y1):
    def distance(x, y):
        dx = max(x0 - x, x - x1)
        dy = max(y0 - y, y - y1)
        return math.hypot(max(dx, 0), max(dy, 0)) + min(max(dx, dy), 0)
    return Shape(colour, distance, '<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                 % (x0, y0, x1 - x0, y1 - y0, PALETTE[colour]))


def circle(colour, cx, cy, r):
    return Shape(colour, lambda x, y: math.hypot(x - cx, y - cy) - r,
                 '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, PALETTE[colour]))


def stroke(colour, ax, ay, bx, by, half, cap="round"):
    return Shape(colour, lambda x, y: segment_distance(x, y, ax, ay, bx, by) - half,
                 '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" stroke-linecap="%s"/>'
                 % (ax, ay, bx, by, PALETTE[colour], 2 * half, cap))


def glare(colour, offset, half, x_from, x_to, cx, cy, r):
    """A white streak along y = x + offset between x_from and x_to, kept on the glass
    (the circle of radius r): a band of the given half width, cut square at both ends."""
    def distance(x, y):
        across = abs(x - y + offset) / math.sqrt(2) - half
        along = max(x_from - x, x - x_to)
        return max(across, along, math.hypot(x - cx, y - cy) - r)
    # The band's ends are cut at x = x_from and x = x_to, which the clip path draws.
    svg = ('<g clip-path="url(#glass)"><polygon points="%s" fill="%s"/></g>'
           % (" ".join("%g,%g" % p for p in [
               (x_from, x_from + offset - half * math.sqrt(2)), (x_to, x_to + offset - half * math.sqrt(2)),
               (x_to, x_to + offset + half * math.sqrt(2)), (x_from, x_from + offset + half * math.sqrt(2))]),
              PALETTE[colour]))
    return Shape(colour, distance, svg)


WATCH_CENTRE = 15.5
GLASS_RADIUS = 9.5


def watch_shapes(pixel_marks):
    """The wristwatch on a 32-unit square, back to front. With pixel_marks the hour marks
    are single unit squares, as the 32 x 32 icon has them; otherwise small discs."""
    cx = cy = WATCH_CENTRE
    shapes = [
        # Strap stubs at the top and bottom, the crown at the right edge.
        box("n", 10, 0, 22, 5), box("n", 10, 27, 22, 32),
        box("t", 11, 0, 21, 1), box("t", 11, 31, 21, 32),
        box("d", 27.5, 13.5, 31, 18.5), box("s", 28.5, 14.5, 30, 17.5),
        # Case: navy rim, teal bezel, silver dial.
        circle("n", cx, cy, 13.2), circle("t", cx, cy, 12.0), circle("s", cx, cy, 10.6),
    ]
    # Twelve hour marks: yellow dots with a navy shadow below right.
    for hour in range(12):
        angle = math.radians(hour * 30)
        mx, my = cx + 8.6 * math.sin(angle), cy - 8.6 * math.cos(angle)
        if pixel_marks:
            x, y = int(round(mx - 0.5)), int(round(my - 0.5))
            shapes += [box("n", x + 1, y + 1, x + 2, y + 2), box("y", x, y, x + 1, y + 1)]
        else:
            shapes += [circle("n", mx + 0.5, my + 0.5, 0.75), circle("y", mx, my, 0.75)]
    shapes += [
        # Glare: white diagonal streaks across the glass, under the hands.
        glare("w", 8, 0.6 / math.sqrt(2), -100, 12, cx, cy, GLASS_RADIUS),
        glare("w", 4, 0.5 / math.sqrt(2), 7, 14, cx, cy, GLASS_RADIUS),
        # Hands at three o'clock: minute hand up, hour hand right; a thin blue second hand.
        stroke("b", cx, cy, 9.0, 22.5, 0.5), stroke("k", cx, cy, cx, 7.0, 0.9),
        stroke("k", cx, cy, 21.5, cy, 1.1), circle("k", cx, cy, 1.3),
    ]
    return shapes


def wristwatch(scale):
    c = Canvas(32, 32, ".", scale)
    for shape in watch_shapes(pixel_marks=scale == 1):
        c.paint(shape.colour, lambda x, y, d=shape.distance: d(x, y) <= 0)
    return c


def watch_svg():
    body = "\n  ".join(shape.svg for shape in watch_shapes(pixel_marks=False))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            '  <defs><clipPath id="glass"><circle cx="%g" cy="%g" r="%g"/></clipPath></defs>\n'
            '  %s\n</svg>\n' % (WATCH_CENTRE, WATCH_CENTRE, GLASS_RADIUS, body))


def watch_png(size):
    """The icon at size x size pixels, RGBA, edges smoothed by the shapes' distances."""
    unit = size / 32.0
    shapes = watch_shapes(pixel_marks=False)
    colours = {s.colour: tuple(int(PALETTE[s.colour][i:i + 2], 16) for i in (1, 3, 5)) for s in shapes}
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            x, y = (px + 0.5) / unit, (py + 0.5) / unit
            r = g = b = a = 0.0
            for shape in shapes:
                cover = min(1.0, max(0.0, 0.5 - shape.distance(x, y) * unit))
                if cover <= 0.0:
                    continue
                sr, sg, sb = colours[shape.colour]
                # Premultiplied "over".
                r = sr * cover + r * (1 - cover)
                g = sg * cover + g * (1 - cover)
                b = sb * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            if a > 0:
                row += bytes([round(r / a), round(g / a), round(b / a), round(a * 255)])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("ascii") if isinstance(data, str) else data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for scale, suffix in [(1, ""), (2, "@2x")]:
        for name, canvas in [("EXPMGR_STATE", marker_strip(scale)), ("MAINICON", wristwatch(scale))]:
            write(os.path.join(out, name + suffix + ".xpm"), canvas.xpm(name))
        dark = marker_strip(scale)
        dark.px = dark_pictures.for_dark_background(dark.px, "o", PALETTE)
        write(os.path.join(out, "EXPMGR_STATE-dark" + suffix + ".xpm"), dark.xpm("EXPMGR_STATE"))
    icons = os.path.join(out, "icons", "hicolor")
    write(os.path.join(icons, "scalable", "apps", APP_ID + ".svg"), watch_svg())
    for size in ICON_SIZES:
        write(os.path.join(icons, "%dx%d" % (size, size), "apps", APP_ID + ".png"), watch_png(size))


if __name__ == "__main__":
    main()
