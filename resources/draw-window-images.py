#!/usr/bin/env python3
"""Draws the window's own pictures as XPM files beside this script:

EXPMGR_STATE.xpm  64 x 16, four 16 x 16 marker images side by side on olive, which the
                  window turns transparent when it cuts the strip:
                  0 a green tick, 1 the tick with a small clock at its upper left,
                  2 a red prohibition sign with the small clock, 3 the prohibition sign alone.
MAINICON.xpm      32 x 32, the application icon: a wristwatch face seen from the front,
                  transparent corners.

Both use the classic 16-colour palette. Usage: draw-window-images.py [output-directory]
"""

import math
import os
import sys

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
    "w": "#FFFFFF",   # white
}


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.px = [[fill] * width for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = c

    def paint(self, c, inside):
        """Sets every pixel whose centre satisfies inside(x, y)."""
        for y in range(self.height):
            for x in range(self.width):
                if inside(x + 0.5, y + 0.5):
                    self.px[y][x] = c

    def blit(self, other, dx, dy, skip):
        for y in range(other.height):
            for x in range(other.width):
                if other.px[y][x] != skip:
                    self.put(x + dx, y + dy, other.px[y][x])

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


def tick():
    c = Canvas(16, 16, "o")
    strokes = [(2.5, 8.5, 6.0, 12.0), (6.0, 12.0, 13.5, 3.0)]
    c.paint("g", lambda x, y: min(segment_distance(x, y, *s) for s in strokes) <= 1.9)
    c.paint("l", lambda x, y: min(segment_distance(x, y, *s) for s in strokes) <= 0.8)
    return c


def prohibition():
    c = Canvas(16, 16, "o")
    cx = cy = 8.0
    c.paint("r", lambda x, y: 5.0 <= math.hypot(x - cx, y - cy) <= 7.3)
    c.paint("r", lambda x, y: math.hypot(x - cx, y - cy) < 5.5
            and segment_distance(x, y, 12.0, 4.0, 4.0, 12.0) <= 1.3)
    return c


def small_clock():
    """A 7 x 7 clock face: red rim, white face, blue hour marks, black hands."""
    c = Canvas(7, 7, "o")
    c.paint("r", lambda x, y: math.hypot(x - 3.5, y - 3.5) <= 3.6)
    c.paint("w", lambda x, y: math.hypot(x - 3.5, y - 3.5) <= 2.5)
    for x, y in [(3, 1), (5, 3), (3, 5), (1, 3)]:
        c.put(x, y, "b")
    for x, y in [(3, 2), (3, 3), (4, 3)]:
        c.put(x, y, "k")
    # Round off the rim's corners so the face reads as a circle.
    for x, y in [(0, 0), (6, 0), (0, 6), (6, 6)]:
        c.put(x, y, "o")
    return c


def marker_strip():
    strip = Canvas(64, 16, "o")
    images = [tick(), tick(), prohibition(), prohibition()]
    clock = small_clock()
    images[1].blit(clock, 0, 0, "o")
    images[2].blit(clock, 0, 0, "o")
    for index, image in enumerate(images):
        strip.blit(image, index * 16, 0, "o")
    return strip


def wristwatch():
    c = Canvas(32, 32, ".")
    cx = cy = 15.5
    # Strap stubs at the top and bottom, the crown at the right edge.
    c.paint("n", lambda x, y: 10 <= x <= 22 and (y <= 5 or y >= 27))
    c.paint("t", lambda x, y: 11 <= x <= 21 and (y <= 1 or y >= 31))
    c.paint("d", lambda x, y: 27.5 <= x <= 31 and 13.5 <= y <= 18.5)
    c.paint("s", lambda x, y: 28.5 <= x <= 30 and 14.5 <= y <= 17.5)
    # Case: navy rim, teal bezel, silver dial.
    c.paint("n", lambda x, y: math.hypot(x - cx, y - cy) <= 13.2)
    c.paint("t", lambda x, y: math.hypot(x - cx, y - cy) <= 12.0)
    c.paint("s", lambda x, y: math.hypot(x - cx, y - cy) <= 10.6)
    # Twelve hour marks: yellow dots with a navy shadow below right.
    for hour in range(12):
        angle = math.radians(hour * 30)
        x = int(round(cx + 8.6 * math.sin(angle) - 0.5))
        y = int(round(cy - 8.6 * math.cos(angle) - 0.5))
        c.put(x + 1, y + 1, "n")
        c.put(x, y, "y")
    # Glare: white diagonal streaks across the glass, under the hands.
    c.paint("w", lambda x, y: math.hypot(x - cx, y - cy) <= 9.5 and abs((x - y) + 8) <= 0.6 and x < 12)
    c.paint("w", lambda x, y: math.hypot(x - cx, y - cy) <= 9.5 and abs((x - y) + 4) <= 0.5 and 7 < x < 14)
    # Hands at three o'clock: minute hand up, hour hand right; a thin blue second hand.
    c.paint("b", lambda x, y: segment_distance(x, y, cx, cy, 9.0, 22.5) <= 0.5)
    c.paint("k", lambda x, y: segment_distance(x, y, cx, cy, cx, 7.0) <= 0.9)
    c.paint("k", lambda x, y: segment_distance(x, y, cx, cy, 21.5, cy) <= 1.1)
    c.paint("k", lambda x, y: math.hypot(x - cx, y - cy) <= 1.3)
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, canvas in [("EXPMGR_STATE", marker_strip()), ("MAINICON", wristwatch())]:
        with open(os.path.join(out, name + ".xpm"), "w") as f:
            f.write(canvas.xpm(name))


if __name__ == "__main__":
    main()
