#!/usr/bin/env python3
"""Draws the seven 16 x 16 toolbar pictures as XPM files beside this script, and the
same pictures at 32 x 32 (SpeedButtonN@2x.xpm) for screens scaled by 2.

Each picture is named after the speed button that shows it (SpeedButton1.xpm ...
SpeedButton7.xpm). The pictures use the classic 16-colour palette; olive is the
transparent background and is written as "None".

SpeedButtonN-dark.xpm (and -dark@2x.xpm) are the same pictures for a dark desktop
theme: a shape of a dark colour that stands against the background (the door's frame,
the rows' squares, the "!") takes its light sibling (dark_pictures.py).

Usage: draw-toolbar-images.py [output-directory]
"""

import math
import os
import sys

import dark_pictures

SIZE = 16

# The 16-colour palette: one XPM character per colour.
PALETTE = {
    ".": None,        # olive (128, 128, 0): transparent
    "k": "#000000",   # black
    "m": "#800000",   # maroon (dark red)
    "g": "#008000",   # green
    "n": "#000080",   # navy
    "p": "#800080",   # purple
    "t": "#008080",   # teal
    "s": "#C0C0C0",   # silver
    "d": "#808080",   # grey
    "r": "#FF0000",   # red
    "l": "#00FF00",   # lime
    "y": "#FFFF00",   # yellow
    "b": "#0000FF",   # blue
    "f": "#FF00FF",   # fuchsia
    "a": "#00FFFF",   # aqua
    "w": "#FFFFFF",   # white
}


def scale2x(rows):
    """Doubles a small picture given as text rows, rounding its diagonals instead of
    making stairs of 2 x 2 blocks (the classic Scale2x rule)."""
    h, w = len(rows), max(len(r) for r in rows)
    grid = [r.ljust(w) for r in rows]

    def at(x, y):
        return grid[min(max(y, 0), h - 1)][min(max(x, 0), w - 1)]

    out = [[" "] * (2 * w) for _ in range(2 * h)]
    for y in range(h):
        for x in range(w):
            p, a, b, c, d = at(x, y), at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            e0 = e1 = e2 = e3 = p
            if c != b and a != d:
                e0 = a if c == a else p
                e1 = b if a == b else p
                e2 = c if d == c else p
                e3 = b if b == d else p
            out[2 * y][2 * x], out[2 * y][2 * x + 1] = e0, e1
            out[2 * y + 1][2 * x], out[2 * y + 1][2 * x + 1] = e2, e3
    return ["".join(r) for r in out]


class Canvas:
    """A 16 x 16 unit picture drawn at `scale` pixels per unit. At scale 1 every unit is a
    pixel; at scale 2 circles, rings and slanted lines are drawn again at the finer grid,
    and the small hand-set patterns are doubled with rounded diagonals."""

    def __init__(self, scale=1):
        self.scale = scale
        self.size = SIZE * scale
        self.px = [["."] * self.size for _ in range(self.size)]

    def pixel(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def set(self, x, y, c):
        """Fills the unit square at (x, y)."""
        for py in range(y * self.scale, (y + 1) * self.scale):
            for px in range(x * self.scale, (x + 1) * self.scale):
                self.pixel(px, py, c)

    def paint(self, c, inside):
        """Sets every pixel whose centre, in units, satisfies inside(x, y)."""
        for y in range(self.size):
            for x in range(self.size):
                if inside((x + 0.5) / self.scale, (y + 0.5) / self.scale):
                    self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Filled rectangle, both corners inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def disc(self, cx, cy, r, c):
        self.paint(c, lambda x, y: math.hypot(x - cx, y - cy) <= r)

    def ring(self, cx, cy, r_in, r_out, c, skip=None):
        """Pixels whose centre lies between the radii; `skip(angle)` leaves a gap
        (angle in degrees, 0 to the right, counting clockwise on screen)."""
        def inside(x, y):
            dx, dy = x - cx, y - cy
            if not r_in <= math.hypot(dx, dy) <= r_out:
                return False
            return skip is None or not skip(math.degrees(math.atan2(dy, dx)) % 360)
        self.paint(c, inside)

    def line(self, x0, y0, x1, y1, c):
        """A line one unit wide through the centres of the two end units."""
        if self.scale == 1 or x0 == x1 or y0 == y1:
            steps = max(abs(x1 - x0), abs(y1 - y0))
            for i in range(steps + 1):
                t = i / steps if steps else 0
                self.set(round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t), c)
            return
        ax, ay, bx, by = x0 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5

        def near(x, y):
            vx, vy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
            return math.hypot(x - (ax + t * vx), y - (ay + t * vy)) <= 0.5
        self.paint(c, near)

    def pattern(self, x0, y0, rows):
        """Copies a small picture given as text rows; blanks leave pixels alone."""
        if self.scale == 2:
            for dy, row in enumerate(scale2x(rows)):
                for dx, ch in enumerate(row):
                    if ch != " ":
                        self.pixel(2 * x0 + dx, 2 * y0 + dy, ch)
            return
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch != " ":
                    self.set(x0 + dx, y0 + dy, ch)

    def xpm(self, name):
        used = sorted({c for row in self.px for c in row})
        lines = ["/* XPM */", "static const char *%s[] = {" % name,
                 '"%d %d %d 1",' % (self.size, self.size, len(used))]
        for ch in used:
            lines.append('"%s c %s",' % (ch, PALETTE[ch] or "None"))
        body = ['"%s"' % "".join(row) for row in self.px]
        lines.append(",\n".join(body))
        lines.append("};")
        return "\n".join(lines) + "\n"


def open_door(scale):
    """Quit: an open door, a dark red leaf in a yellow doorway with a black frame."""
    c = Canvas(scale)
    c.frame(4, 1, 13, 15, "k")         # the doorway's frame
    c.rect(5, 2, 12, 14, "y")          # light through the open doorway
    # The leaf swings out towards the viewer from its hinge on the left jamb:
    # its free edge comes nearer, so it looks taller and reaches left of the frame.
    for x in range(1, 5):
        top = 4 - x // 2 if x < 4 else 1
        for y in range(top, 16 - (4 - x) // 2):
            c.set(x, y, "m")
    c.rect(5, 2, 7, 14, "m")
    c.line(1, 3, 1, 14, "k")           # the leaf's free edge
    c.line(1, 3, 4, 1, "k")
    c.line(1, 14, 4, 15, "k")
    c.line(7, 2, 7, 14, "k")           # the leaf's inner edge against the light
    c.set(3, 9, "y")                   # the door knob
    return c


def save_to_disk(scale):
    """Save: a lined sheet at the upper left, a red arrow down into a floppy disk."""
    c = Canvas(scale)
    c.rect(0, 0, 7, 9, "w")
    c.frame(0, 0, 7, 9, "k")
    for y in (2, 4, 6):
        c.line(2, y, 5, y, "k")
    # the floppy disk
    c.rect(6, 8, 15, 15, "n")
    c.frame(6, 8, 15, 15, "k")
    c.rect(8, 8, 13, 10, "s")          # metal shutter
    c.set(12, 9, "n")
    c.rect(8, 12, 13, 15, "w")         # label
    c.line(9, 13, 12, 13, "d")
    # the red arrow pointing down into the disk
    c.rect(10, 0, 11, 4, "r")
    c.pattern(8, 5, ["rrrrrr",
                     " rrrr ",
                     "  rr  "])
    return c


def row_column(c, red_index):
    """The column of small squares standing for the table's rows."""
    for i, y in enumerate(range(1, 16, 3)):
        c.rect(12, y, 14, y + 1, "r" if i == red_index else "k")


def remove_row(scale):
    """Remove: a blue arrow pointing left beside the rows, a red minus below it."""
    c = Canvas(scale)
    row_column(c, 2)
    c.pattern(0, 3, ["   b       ",
                     "  bb       ",
                     " bbbbbbbbbb",
                     "bbbbbbbbbbb",
                     " bbbbbbbbbb",
                     "  bb       ",
                     "   b       "])
    c.rect(2, 12, 7, 13, "r")
    return c


def add_row(scale):
    """Add: a blue arrow pointing right towards the rows, a red plus below it."""
    c = Canvas(scale)
    row_column(c, 2)
    c.pattern(0, 3, ["       b   ",
                     "       bb  ",
                     "bbbbbbbbbb ",
                     "bbbbbbbbbbb",
                     "bbbbbbbbbb ",
                     "       bb  ",
                     "       b   "])
    c.rect(2, 12, 7, 13, "r")
    c.rect(4, 10, 5, 15, "r")
    return c


def run_now(scale):
    """Run now: a red circular arrow around a black exclamation mark."""
    c = Canvas(scale)
    # the arrow runs clockwise and leaves a gap at the upper right for its head
    c.ring(8, 8, 5.0, 7.0, "r", skip=lambda a: 280 <= a <= 340)
    c.pattern(9, 0, ["rrrrr",
                     " rrrr",
                     "  rrr",
                     "   rr",
                     "    r"])
    c.rect(7, 4, 8, 8, "k")
    c.rect(7, 10, 8, 11, "k")
    return c


def clock(scale):
    """Scheduler switch: a clock face, red rim, white face, blue marks, black hands."""
    c = Canvas(scale)
    c.disc(8, 8, 8.0, "r")
    c.disc(8, 8, 6.2, "w")
    for x, y in ((7, 2), (8, 2), (13, 7), (13, 8), (7, 13), (8, 13), (2, 7), (2, 8)):
        c.set(x, y, "b")
    for x, y in ((11, 3), (12, 4), (11, 12), (12, 11), (4, 3), (3, 4), (4, 12), (3, 11)):
        c.set(x, y, "b")
    c.line(8, 8, 8, 4, "k")            # minute hand up
    c.line(8, 8, 11, 8, "k")           # hour hand at three
    c.set(7, 8, "k")
    return c


def help_disc(scale):
    """Help: a red question mark on a yellow disc."""
    c = Canvas(scale)
    c.disc(8, 8, 8.0, "d")
    c.disc(8, 8, 7.1, "y")
    c.pattern(5, 3, [" rrrr ",
                     "rr  rr",
                     "    rr",
                     "   rr ",
                     "  rr  ",
                     "  rr  ",
                     "      ",
                     "  rr  ",
                     "  rr  "])
    return c


PICTURES = {
    "SpeedButton3": open_door,
    "SpeedButton2": save_to_disk,
    "SpeedButton4": remove_row,
    "SpeedButton6": add_row,
    "SpeedButton1": run_now,
    "SpeedButton5": clock,
    "SpeedButton7": help_disc,
}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for scale, suffix in [(1, ""), (2, "@2x")]:
        for name, draw in sorted(PICTURES.items()):
            light = draw(scale)
            dark = draw(scale)
            dark.px = dark_pictures.for_dark_background(dark.px, ".", PALETTE)
            for canvas, variant in [(light, ""), (dark, "-dark")]:
                path = os.path.join(out_dir, name + variant + suffix + ".xpm")
                with open(path, "w", encoding="ascii", newline="\n") as f:
                    f.write(canvas.xpm(name))


if __name__ == "__main__":
    main()
