#!/usr/bin/env python3
"""Draws the title and game-end screens (screens/src/*.scr) as pictures.

    screens/art/makeart.py

Each screen is painted on a canvas of 80 x 50 square pixels (two to a cell,
upper and lower half block) in the 16 colours, then text goes on top. The
big words use a 5 x 7 block font, shaded from light at the top to dark at
the bottom, with a drop shadow one pixel down and to the right. The build
does not run this tool; the sources it writes are committed.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", "src"))

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "!": ["1", "1", "1", "1", "1", "0", "1"],
    " ": ["000", "000", "000", "000", "000", "000", "000"],
}


class Canvas:
    def __init__(self, background=0):
        self.px = [[background] * 80 for _ in range(50)]
        self.text = {}  # (column, row) -> (character, attribute)

    def pixel(self, x, y, colour):
        if 0 <= x < 80 and 0 <= y < 50:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.pixel(x, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.pixel(x, y, colour)

    def ring(self, cx, cy, r, width, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - width <= d <= r:
                    self.pixel(x, y, colour)

    def put(self, column, row, s, attr):
        for i, ch in enumerate(s):
            self.text[(column + i, row)] = (ch, attr)

    def centre(self, row, s, attr):
        self.put(41 - (len(s) + 1) // 2, row, s, attr)

    def banner(self, word, top, shades, shadow=8, scale_x=1):
        """The word in the block font, each font row one cell high (`top` is a
        pixel row, even) in its own shade; the shadow lies one pixel down and
        to the right, so a shadow colour of 0-7 keeps both halves."""
        glyphs = [FONT[c] for c in word]
        width = sum(len(g[0]) * scale_x + 1 for g in glyphs) - 1
        x = 40 - width // 2
        for layer in ("shadow", "face"):
            cx = x
            for g in glyphs:
                for r, line in enumerate(g):
                    for c, bit in enumerate(line):
                        if bit != "1":
                            continue
                        for sx in range(scale_x):
                            for k in range(2):
                                px, py = cx + c * scale_x + sx, top + 2 * r + k
                                if layer == "shadow":
                                    self.pixel(px + 1, py + 1, shadow)
                                else:
                                    self.pixel(px, py, shades[min(len(shades) - 1, r)])
                cx += len(g[0]) * scale_x + 1
        return x, width

    def cells(self):
        grid = []
        for r in range(25):
            row = []
            for c in range(80):
                t, b = self.px[2 * r][c], self.px[2 * r + 1][c]
                if (c + 1, r + 1) in self.text:
                    ch, attr = self.text[(c + 1, r + 1)]
                    if attr is None:  # text on whatever the picture has there
                        attr = ((b & 7) << 4) | 15
                    row.append((ch, attr))
                elif t == b:
                    row.append((" ", t << 4) if t < 8 else ("█", t))
                elif b < 8:
                    row.append(("▀", (b << 4) | t))
                elif t < 8:
                    row.append(("▄", (t << 4) | b))
                else:
                    row.append(("▀", ((b & 7) << 4) | t))
            grid.append(row)
        return grid


def write(name, comment, canvas):
    grid = canvas.cells()
    keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    attrs = sorted({a for row in grid for _, a in row})
    key = {a: keys[i] for i, a in enumerate(attrs)}
    out = [f"# {line}" for line in comment] + [
        "# Generated by screens/art/makeart.py: edit the tool, not this file."]
    out += [f"colour {key[a]} {a:02X}" for a in attrs]
    out.append(f"default {key[grid[0][0][1]]}")
    out.append("picture")
    out += ["".join(ch for ch, _ in row).rstrip() for row in grid]
    out.append("colours")
    out += ["".join(key[a] for _, a in row) for row in grid]
    out.append("end")
    with open(os.path.join(SRC, name + ".scr"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def key_prompt(c, row=24):
    c.centre(row, "─ Taste drücken ─", 0x0E)


def title():
    c = Canvas(0)
    # Double frame in blue, night sky with a few stars behind the logo.
    c.text[(1, 1)] = ("╔", 0x09)
    c.text[(80, 1)] = ("╗", 0x09)
    c.text[(1, 24)] = ("╚", 0x09)
    c.text[(80, 24)] = ("╝", 0x09)
    for col in range(2, 80):
        c.text[(col, 1)] = ("═", 0x09)
        c.text[(col, 24)] = ("═", 0x09)
    for row in range(2, 24):
        c.text[(1, row)] = ("║", 0x09)
        c.text[(80, row)] = ("║", 0x09)
    c.rect(1, 2, 78, 19, 1)
    for x, y in ((6, 4), (14, 16), (70, 5), (73, 15), (60, 3), (20, 3), (9, 11), (75, 10)):
        c.pixel(x, y, 15)
    c.banner("VEMOFANG", 2, [15, 14, 14, 12, 12, 4, 4], shadow=0, scale_x=1)
    # A magnifying glass over the logo's right end.
    c.ring(66, 9, 5, 1.3, 7)
    c.rect(70, 13, 71, 14, 6)
    c.rect(72, 15, 73, 16, 6)
    c.put(10, 11, "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀", 0x01)
    c.centre(12, "─── Die Jagd auf den Unbekannten ───", 0x0F)
    c.centre(13, "Ein Verfolgungsspiel quer durch Deutschland", 0x0B)
    c.centre(14, "für einen Unbekannten und fünf Detektive", 0x0B)
    c.centre(16, "189 Städte  ·  Flug  ·  Bahn  ·  Bus  ·  Schiff", 0x0A)
    c.put(25, 18, "Programm", 0x02)
    c.put(35, 19, "läuft auf", 0x02)
    c.centre(22, "─ Taste drücken ─", 0x0E)
    write("title", ["Title: the shaded logo over a night sky; the door writes the BBS name",
                    "in row 20 and \"Version 1.2\" at column 35 of row 18."], c)


def gewonnen():
    c = Canvas(1)
    c.rect(0, 0, 79, 21, 1)
    c.banner("ENTKOMMEN", 2, [15, 15, 11, 11, 10, 10, 2], shadow=0)
    # Evening sea with the sun going down behind a palm island.
    c.disc(62, 27, 6, 14)
    c.rect(0, 30, 79, 39, 1)
    for x in range(0, 80, 7):
        c.pixel(x + (x // 7) % 3, 32 + (x // 7) % 4, 9)
        c.pixel(x + 3, 36 + (x // 7) % 3, 9)
    c.rect(50, 28, 79, 29, 9)
    c.disc(24, 34, 9, 14)
    c.rect(0, 33, 79, 39, 1)
    c.rect(16, 29, 32, 32, 6)
    c.rect(13, 31, 35, 33, 14)
    for i, (x, y) in enumerate(((24, 30), (24, 28), (25, 26), (25, 24), (26, 22), (27, 20))):
        c.pixel(x, y, 6)
        c.pixel(x, y + 1, 6)
    for dx, dy in ((-6, 1), (-4, 0), (-2, -1), (0, -1), (2, -1), (4, 0), (6, 1), (-5, 2), (5, 2), (-7, 3), (7, 3)):
        c.pixel(27 + dx, 19 + dy, 10)
        c.pixel(27 + dx, 20 + dy, 2)
    c.rect(0, 40, 79, 49, 0)
    c.centre(21, "Mr. X hat 25 Züge überstanden und setzt sich in die Südsee ab!", 0x0F)
    c.centre(22, "Die Detektive haben das Nachsehen.", 0x0B)
    key_prompt(c)
    write("GEWONNEN", ["Mr. X got away: the word and a palm island in the evening sea."], c)


def aufgeben():
    c = Canvas(0)
    c.banner("AUFGABE", 2, [15, 15, 13, 13, 13, 5, 5], shadow=1)
    # A white flag on a pole, waving.
    c.rect(26, 20, 26, 37, 7)
    c.rect(27, 20, 27, 37, 8)
    c.rect(23, 38, 30, 39, 6)
    for x in range(28, 52):
        wave = (0, 0, 1, 1, 1, 0, 0, -1, -1, -1)[(x - 28) % 10]
        c.rect(x, 21 + wave, x, 31 + wave, 15)
        c.pixel(x, 32 + wave, 7)
    c.centre(21, "Der Unbekannte ergibt sich dem Detektiv.", 0x0F)
    c.centre(22, "Die Detektive haben gewonnen.", 0x0B)
    key_prompt(c)
    write("AUFGEBEN", ["Mr. X gives up: the word and a white flag."], c)


def gefangen():
    c = Canvas(0)
    c.banner("GEFASST!", 2, [15, 15, 14, 14, 14, 6, 6], shadow=4)
    # Handcuffs: two rings and a chain.
    c.ring(28, 29, 7, 2.2, 7)
    c.ring(52, 29, 7, 2.2, 7)
    c.ring(28, 29, 7, 0.8, 15)
    c.ring(52, 29, 7, 0.8, 15)
    for x in range(35, 46, 2):
        c.pixel(x, 28, 8)
        c.pixel(x + 1, 29, 7)
    c.rect(24, 21, 26, 22, 8)
    c.rect(54, 21, 56, 22, 8)
    c.centre(20, "Ein Detektiv hat den Unbekannten gestellt!", 0x0F)
    c.centre(21, "Mr. X sitzt in der Falle - die Jagd ist zu Ende.", 0x0B)
    key_prompt(c)
    write("gefangen", ["Mr. X caught: the word and a pair of handcuffs."], c)


def gameover():
    c = Canvas(0)
    c.banner("GAME", 2, [15, 15, 12, 12, 12, 4, 4], shadow=5)
    c.banner("OVER", 18, [15, 15, 12, 12, 12, 4, 4], shadow=5)
    c.centre(17, "Das Spiel ist vorbei.", 0x0F)
    c.rect(0, 34, 79, 35, 4)
    c.centre(22, "Das Fahrtenbuch erzählt, wie es dazu kam.", 0x03)
    key_prompt(c)
    write("gameover", ["The game is over: the words; the door writes its hint on the red bar",
                       "of row 18 (columns 19-61)."], c)


if __name__ == "__main__":
    title()
    gewonnen()
    aufgeben()
    gefangen()
    gameover()
