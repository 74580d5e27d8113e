"""The rule both drawing scripts follow for a picture's dark-theme variant.

A picture drawn for a light window shows its black and other dark shapes against the
light background; on a dark theme's window they vanish. In the variant every shape (the
pixels of one colour that touch each other, diagonals included) that meets the
transparent background, or the picture's border, and stands out from a dark window by
less than LEAST_CONTRAST takes its light sibling of the classic 16-colour palette. Shapes
that lie inside others (the clock's hands on its white face, the lines on the sheet)
keep their colours: their background is the picture itself.
"""

# The window colour of the common dark themes, about; the lighter ones are the harder case
# for a dark shape.
DARK_BACKGROUND = "#353535"
# What a shape needs against its background to be made out (the usual 3:1 for graphics).
LEAST_CONTRAST = 3.0
# The light sibling of each dark colour, each one above LEAST_CONTRAST against DARK_BACKGROUND.
LIGHT_SIBLING = {
    "k": "s",  # black -> silver
    "d": "s",  # grey -> silver
    "m": "r",  # maroon -> red
    "g": "l",  # green -> lime
    "n": "a",  # navy -> aqua
    "b": "a",  # blue -> aqua
    "p": "f",  # purple -> fuchsia
    "t": "a",  # teal -> aqua
}


def luminance(colour):
    """Relative luminance of "#RRGGBB" (sRGB)."""
    def channel(value):
        c = value / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def for_dark_background(px, transparent, palette):
    """The rows of pixel characters `px` (a list of lists) as the dark variant. Pixels
    equal to `transparent`, or whose palette entry is None or "None", are the background;
    `palette` maps each character to its colour."""
    height, width = len(px), len(px[0])

    def clear(ch):
        return ch == transparent or palette.get(ch) in (None, "None")

    out = [row[:] for row in px]
    seen = [[False] * width for _ in range(height)]
    for y0 in range(height):
        for x0 in range(width):
            ch = px[y0][x0]
            if seen[y0][x0] or clear(ch):
                continue
            shape, meets, todo = [], False, [(x0, y0)]
            seen[y0][x0] = True
            while todo:
                x, y = todo.pop()
                shape.append((x, y))
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        nx, ny = x + dx, y + dy
                        if not (0 <= nx < width and 0 <= ny < height):
                            meets = True
                        elif clear(px[ny][nx]):
                            meets = True
                        elif px[ny][nx] == ch and not seen[ny][nx]:
                            seen[ny][nx] = True
                            todo.append((nx, ny))
            if meets and contrast(palette[ch], DARK_BACKGROUND) < LEAST_CONTRAST:
                light = LIGHT_SIBLING[ch]
                for x, y in shape:
                    out[y][x] = light
    return out
