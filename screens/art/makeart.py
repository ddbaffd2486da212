#!/usr/bin/env python3
"""Draws the title, the game-end screens, the vehicle animations, the heads
of the logbook and message book, the rankings, the best lists, the end-game
table, the ticket exchange and the slot machine (screens/src/*.scr) as
pictures.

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


class Texture:
    """A pixel colour that, where it fills both halves of a cell, is drawn as
    a shading character (░▒▓) in two colours; beside a plain pixel it counts
    as its main colour."""

    def __init__(self, ch, fg, bg, main=None):
        self.ch, self.attr = ch, (bg << 4) | fg
        self.main = main if main is not None else (bg if ch == "░" else fg)


def solid(colour):
    return colour.main if isinstance(colour, Texture) else colour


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

    def blit(self, x, y, art, palette):
        """Pixel art: one string a pixel row, '.' transparent, other
        characters looked up in `palette`."""
        for dy, line in enumerate(art):
            for dx, ch in enumerate(line):
                if ch != ".":
                    self.pixel(x + dx, y + dy, palette[ch])

    def copy(self):
        other = Canvas()
        other.px = [row[:] for row in self.px]
        other.text = dict(self.text)
        return other

    def put(self, column, row, s, attr):
        for i, ch in enumerate(s):
            self.text[(column + i, row)] = (ch, attr)

    def box(self, column, row, width, height, attr, title=None, title_attr=None, double=False):
        """A frame of box-drawing characters (text over the picture), with an
        optional title in its top edge."""
        h, v, corners = ("═", "║", "╔╗╚╝") if double else ("─", "│", "┌┐└┘")
        right, bottom = column + width - 1, row + height - 1
        self.put(column, row, corners[0] + h * (width - 2) + corners[1], attr)
        self.put(column, bottom, corners[2] + h * (width - 2) + corners[3], attr)
        for r in range(row + 1, bottom):
            self.put(column, r, v, attr)
            self.put(right, r, v, attr)
        if title:
            self.put(column + 2, row, f" {title} ", title_attr if title_attr is not None else attr)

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
                if t == b and isinstance(t, Texture) and (c + 1, r + 1) not in self.text:
                    row.append((t.ch, t.attr))
                    continue
                t, b = solid(t), solid(b)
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


def write(name, comment, canvas, after=()):
    """The canvas as a source; `after` are decoration lines (header, shadow)
    that the generator draws over the picture."""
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
    out += list(after)
    with open(os.path.join(SRC, name + ".scr"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


HOLD = 1  # seconds the last frame stays before the door goes on


def write_animation(name, comment, base, frames):
    """The picture and one sprite per frame: the cells where that frame
    differs from the picture, stamped whole; a one-second pause before every
    frame but the first, and after the last one a pause of HOLD seconds, so
    that the arrival is seen before the door draws over it."""
    grid = base.cells()
    shots = [f.cells() for f in frames]
    keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    attrs = sorted({a for g in [grid] + shots for row in g for _, a in row})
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
    for i, shot in enumerate(shots):
        text, colours = [], []
        for row, base_row in zip(shot, grid):
            changed = [cell != old for cell, old in zip(row, base_row)]
            n = max((k + 1 for k, c in enumerate(changed) if c), default=0)
            text.append("".join(ch if c else " " for (ch, _), c in zip(row[:n], changed)))
            colours.append("".join(key[a] if c else " " for (_, a), c in zip(row[:n], changed)))
        out.append(f"sprite f{i + 1}")
        out += text + ["colours"] + colours + ["end"]
    for i in range(len(shots)):
        if i:
            out.append("pause 1")
        out.append(f"frame f{i + 1} 1 1")
    out.append(f"pause {HOLD}")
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
    for x, y in ((6, 4), (14, 16), (12, 7), (70, 16), (60, 3), (20, 3), (9, 11), (78, 3)):
        c.pixel(x, y, 15)
    c.banner("VEMOFANG", 2, [15, 14, 14, 12, 12, 4, 4], shadow=0, scale_x=1)
    # A magnifying glass beside the logo's right end, clear of the "G": a
    # tinted lens with a highlight in a steel rim, the handle down to the right.
    c.disc(71, 8, 4.2, Texture("░", 11, 1))
    c.ring(71, 8, 5.4, 1.4, 7)
    c.pixel(69, 6, 15)
    c.pixel(68, 7, 15)
    for k in range(4):
        c.rect(75 + k, 12 + k, 76 + k, 12 + k, 6)
        c.pixel(75 + k, 13 + k, 4)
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
    # Evening sea with the sun going down behind a palm island: the glow
    # over the horizon, the sun half sunk with its path on the water, a
    # sand island and a palm with a full crown. Every stroke is at least
    # two pixels long, so no lone half cell stands anywhere.
    c.rect(0, 24, 79, 25, Texture("░", 13, 1))
    c.rect(0, 26, 79, 27, Texture("▒", 13, 1))
    c.rect(0, 28, 79, 29, Texture("▓", 12, 5))
    c.disc(60, 29.5, 6.5, 14)
    c.rect(52, 28, 68, 29, 14)
    c.rect(0, 30, 79, 39, 1)
    for y, x0, x1 in ((31, 53, 67), (33, 55, 65), (35, 56, 63), (37, 57, 62), (39, 58, 61)):
        c.rect(x0, y, x1, y, 14 if y < 34 else 12 if y < 38 else 6)
    for y, xs in ((31, (3, 22, 40, 72)), (33, (9, 44, 75)), (35, (1, 36, 70)), (37, (14, 45, 74)), (39, (6, 30, 48, 68))):
        for x in xs:
            c.rect(x, y, x + 3, y, 9)
    # The island.
    for y, x0, x1 in ((32, 18, 30), (33, 15, 33), (34, 13, 35), (35, 11, 37)):
        c.rect(x0, y, x1, y, 14)
    c.rect(11, 36, 37, 36, 6)
    c.rect(8, 37, 40, 37, 9)
    # The palm: a trunk that leans and curves, fronds that droop from the top.
    trunk = [(24, 33), (24, 32), (24, 31), (25, 30), (25, 29), (25, 28), (26, 27), (26, 26), (27, 25), (27, 24),
             (28, 23), (28, 22), (29, 21)]
    for x, y in trunk:
        c.pixel(x, y, 6)
        if y > 27:
            c.pixel(x + 1, y, 6)
    top_x, top_y = 29, 20
    for direction, length, rise, droop, colour in ((-1, 12, 0.9, 0.11, 2), (-1, 10, 1.4, 0.2, 10), (-1, 7, 1.7, 0.32, 10),
                                                   (1, 12, 0.8, 0.1, 2), (1, 10, 1.3, 0.19, 10), (1, 7, 1.8, 0.33, 10),
                                                   (-1, 5, 1.0, 0.05, 10), (1, 5, 1.1, 0.05, 2), (-1, 9, 0.4, 0.07, 10),
                                                   (1, 9, 0.3, 0.07, 10)):
        for t in range(1, length + 1):
            x = top_x + direction * t
            y = top_y - rise * t + droop * t * t
            c.pixel(x, int(round(y)), colour)
            if t < length:
                c.pixel(x, int(round(y)) + 1, 2 if colour == 10 else 10)
    c.rect(28, 19, 30, 21, 10)
    c.rect(27, 21, 28, 22, 6)
    c.rect(30, 21, 31, 22, 6)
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
    # A stage: the curtain comes down on the game. Red curtains in folds
    # gathered at the sides under a valance with a gold fringe, the words in
    # between, the stage floor with its footlights, the red apron (the door
    # writes its hint there: row 18, columns 19 to 61) and the audience in
    # the dark below.
    c.rect(0, 34, 79, 35, 4)                       # the apron, row 18
    c.rect(0, 28, 79, 33, Texture("▒", 6, 0))      # the boards
    c.rect(0, 33, 79, 33, 6)
    for x in range(3, 80, 6):                      # footlights
        c.pixel(x, 33, 14)
    # The props left on the boards in a spotlight: the hat and the glass.
    for y in range(29, 33):
        half = int(13 * (1 - ((y - 30.5) / 3.2) ** 2) ** 0.5)
        c.rect(40 - half, y, 39 + half, y, 7)
    hat(c, 26, 25, eyes=False)
    magnifier(c, 41, 25)

    def fold(x):
        return (4, 12, 12, 4, 4)[x % 5]

    for y in range(2, 34):
        # The inner edges swing in to the tie-backs at y 22 and out below.
        t = abs(y - 22) / 20
        inner = int(5 + 9 * t)
        for x in range(0, inner):
            c.pixel(x, y, fold(x))
            c.pixel(79 - x, y, fold(x))
    c.rect(3, 21, 6, 22, 14)                      # the tie-backs
    c.rect(73, 21, 76, 22, 14)
    c.rect(0, 0, 79, 2, 4)                        # the valance
    for x in range(0, 80):
        c.pixel(x, 3, 14 if x % 2 else 6)
    c.banner("GAME OVER", 4, [15, 15, 12, 12, 12, 4, 4], shadow=8)
    c.centre(11, "Das Spiel ist vorbei.", 0x0F)
    c.centre(12, "Das Fahrtenbuch erzählt, wie es dazu kam.", 0x03)
    # The audience: two rows of heads against the glow of the stage.
    for y, shift in ((38, 0), (42, 3)):
        for x in range(shift + 2, 80, 6):
            c.rect(x - 1, y, x, y + 1, 8)
            c.rect(x - 2, y + 2, x + 1, y + 3, 8)
    key_prompt(c)
    write("gameover", ["The game is over: the curtain comes down on a stage with the words; the",
                       "door writes its hint on the red apron of row 18 (columns 19-61)."], c)


# ---- the books' heads, the rankings and the exchange ------------------------
#
# Screens the door writes its lists and answers over: every field stays a
# true blank on the background the door assumes (screens/fields.h), and the
# picture lives around it.

TICKET_COLOURS = [("Flug", 12), ("Bahn", 9), ("Bus", 14), ("Schiff", 10)]


def notkopf():
    c = Canvas(0)
    # The pad: light grey paper from column 4 to 78, rows 5 to 23; the door
    # writes rows 6 to 23 from column 5 to 76.
    c.rect(3, 8, 77, 45, 7)
    # Its head: a red double rule; the red margin rule down the right and
    # the ruled lines running out into the margin.
    c.put(5, 5, "═" * 73, 0x74)
    for r in range(6, 24):
        c.put(77, r, "│", 0x74)
        c.put(78, r, "─", 0x71)
    # The spiral binding down the left: a wire coil through a punched hole
    # at every line.
    for r in range(6, 24):
        c.put(2, r, "▄", 0x08)
        c.put(3, r, "▀", 0x0F)
        c.put(4, r, "■", 0x70)
    # The emblem: a red rubber stamp beside the header bar.
    c.box(60, 1, 19, 3, 0x0C, double=True)
    c.put(61, 2, "   VERTRAULICH   ", 0x0C)
    c.put(4, 4, "Nur für Detektive! Mr. X darf hier nicht mitlesen.", 0x03)
    c.put(2, 25, "Ist die Seite voll, geht es mit einer Taste weiter.", 0x08)
    write("notkopf", ["The message book's head: a spiral pad, its lines written by the door in",
                      "rows 6 to 23 from column 5, dark grey on light grey; a stamp beside the",
                      "header bar."], c,
          ["header 56 Das Messagebuch der Detektive | Notizen für die Jagd", "shadow 4 5 75 19"])


def logkopf():
    c = Canvas(0)
    # The logbook as a page in a leather binding: the door writes rows 6 to
    # 23 from column 1 to 79 on black, in one colour; the leather shows above
    # the page (the lower half of row 3) and below it (row 25, with the hint
    # stamped in). No side is framed, since the lines start at column 1.
    c.rect(0, 5, 79, 5, 6)
    c.rect(0, 48, 79, 49, 6)
    # The red margin rule under the head, and a quiet rule closing the page.
    c.put(1, 5, "═" * 80, 0x04)
    c.put(1, 24, "─" * 80, 0x08)
    c.put(2, 25, " Ist die Seite voll, geht es mit einer Taste weiter. ", 0x60)
    write("logkopf", ["The logbook's head: a page in a leather binding; the door writes its",
                      "lines in rows 6 to 23 from column 1, on black."], c,
          ["header 79 Das Fahrtenbuch | Alle Reisen dieses Spiels, der Reihe nach"])


def magnifier(c, x, y):
    """A magnifying glass 16 pixels wide and 8 high from (x, y): a tinted
    lens in a steel rim, the brown handle down to the right."""
    c.disc(x + 5, y + 3.5, 2.6, Texture("░", 11, 1))
    c.ring(x + 5, y + 3.5, 3.9, 1.2, 7)
    c.pixel(x + 4, y + 2, 15)
    for k in range(4):
        c.rect(x + 8 + 2 * k, y + 5 + k // 2, x + 9 + 2 * k, y + 5 + k // 2, 6)


def hat(c, x, y, eyes=True):
    """Mr. X's hat 16 pixels wide and 8 high from (x, y): a dark felt crown
    with a red band over a wide brim, and his eyes in its shadow."""
    c.rect(x + 4, y, x + 11, y + 3, 8)
    c.rect(x + 5, y, x + 10, y, 0)
    c.pixel(x + 7, y, 8)
    c.pixel(x + 8, y, 8)
    c.rect(x + 4, y + 3, x + 11, y + 3, 12)
    c.rect(x + 1, y + 4, x + 14, y + 4, 7)
    if eyes:
        c.rect(x + 5, y + 5, x + 10, y + 6, 8)
        c.pixel(x + 6, y + 5, 14)
        c.pixel(x + 9, y + 5, 14)


def top10(name, title, emblem, who):
    c = Canvas(0)
    # The table: a light grey board framed in blue with a drop shadow,
    # columns 1 to 79 and rows 6 to 22. The door writes the player count in
    # row 7, the best on row 9, places 2 to 10 on rows 11 to 19 and the
    # caller on row 21, from column 4 to 78 (fields.h).
    c.rect(2, 10, 78, 43, 7)
    c.box(3, 6, 77, 17, 0x71, title="Rangliste", title_attr=0x70)
    heads = [(1, "Pl"), (4, "Name"), (33, "Bester"), (43, "Tiefster"), (53, "Spiele"), (60, "Punkte"),
             (71, "Schnitt")]
    for col, text in heads:
        c.put(col, 5, text, 0x0E)
    c.put(42, 7, "nach dem Schnitt der Punkte je Spiel", 0x78)
    # First place has a row of its own, between two gold rules, and a gold
    # badge; the others wear the colours the door writes them in.
    c.put(4, 8, "▄" * 75, 0x76)
    c.put(4, 10, "▀" * 75, 0x76)
    # The places stand in tabs outside the frame's left edge, which keeps
    # them a cell from the names.
    c.put(1, 9, " 1", 0x6E)
    badges = {2: 0x3F, 3: 0x3F, 4: 0x3F, 5: 0x1B, 6: 0x1B, 7: 0x1B, 8: 0x17, 9: 0x17, 10: 0x17}
    for place, attr in badges.items():
        c.put(1, 9 + place, f"{place:>2}", attr)
    c.put(4, 20, "─" * 75, 0x78)
    c.put(1, 21, "Du", 0x4F)
    emblem(c, 63, 0)
    key_prompt(c)
    write(name, [f"{who}' ranking: the door writes the player count at column 4 of row 7,",
                 "the ten best on rows 9 and 11 to 19 and the caller on row 21 (columns 4,",
                 "33, 43, 53, 60 and 71), all on light grey, in a framed table."], c,
          [f"header 60 {title}", "shadow 3 6 77 17"])


def umtausch():
    c = Canvas(0)
    words = {"Flug": 12, "Bahn": 9, "Bus": 14, "Schiff": 10}
    # The offers, each ticket in its colour.
    c.box(10, 4, 61, 10, 0x03, title="Unsere Tauschangebote", title_attr=0x0E)
    offers = [("A", "2 Flugtickets", "1 Schiffticket"), ("B", "1 Flugticket", "4 Bustickets"),
              ("C", "1 Flugticket", "2 Bahntickets"), ("D", "1 Bahnticket", "2 Bustickets"),
              ("E", "1 Schiffticket", "2 Flugtickets")]

    def ticket_text(col, row, text):
        kind = next(w for w in words if w in text)
        c.put(col, row, text, words[kind])

    for k, (key, give, get) in enumerate(offers):
        row = 5 + k
        c.put(14, row, key, 0x0E)
        ticket_text(18, row, give)
        c.put(35, row, "gegen", 0x08)
        ticket_text(42, row, get)
    c.put(14, 11, "Q", 0x0E)
    c.put(18, 11, "kein Umtausch, zurück", 0x0F)
    # The counter: a window with its sign, where the clerk's answer shows
    # (the door writes it at column 5 of row 16, yellow on blue), over a
    # wooden counter top.
    c.rect(3, 30, 44, 31, 1)
    c.box(4, 15, 42, 3, 0x07, title="Schalter", title_attr=0x0F)
    # The counter under the window: its top edge, the wooden front in
    # planks and the shadow it casts on the floor.
    c.rect(2, 35, 47, 35, 7)
    c.rect(3, 36, 46, 38, 6)
    for x in range(6, 46, 6):
        c.rect(x, 36, x, 38, 0)
    c.rect(4, 39, 47, 39, 8)
    c.put(4, 21, "Ein Umtausch ist kein Zug -", 0x07)
    c.put(4, 22, "danach darfst du noch reisen.", 0x07)
    # The four kinds of ticket, stubs fanned out on the right in their
    # colours, each with its perforation and counterfoil (no count on them:
    # the caller's own counts stand on the game screen).
    cards = [("FLUGTICKET", 4, 0x4F), ("BAHNTICKET", 1, 0x1F), ("BUSTICKET", 6, 0x6E),
             ("SCHIFFTICKET", 2, 0x2F)]
    for k, (text, colour, attr) in enumerate(cards):
        x, y = 52 - 2 * k, 29 + 4 * k
        c.rect(x, y, x + 25, y + 4, colour)
        row = y // 2 + 1 + (1 if y % 2 else 0)
        c.put(x + 3, row, text, attr)
    c.centre(25, "A-E tauscht, Q zurück", 0x08)
    write("umtausch", ["The ticket exchange: the offers, the counter window where the door writes",
                       "its answer (column 5 of row 16, yellow on blue), and the four tickets."], c,
          ["header 79 Tickets umtauschen | Am Schalter: ein Ticket gegen andere", "shadow 10 4 61 10"])


# ---- the vehicle animations and the prison ---------------------------------
#
# Each animation is a scene and seven frames, one second apart (a screen
# file pauses in whole seconds), in which the vehicle moves on about twelve
# columns a step; row 20 is a grey band (the door writes the capture line
# there) and row 22 holds the caption.

def sky(c, bands, top=0):
    """Bands of cell rows from `top` (a cell row, 0-based): [(rows, colour)]."""
    y = 2 * top
    for rows, colour in bands:
        c.rect(0, y, 79, y + 2 * rows - 1, colour)
        y += 2 * rows
    return y


def cloud(c, x, y, w):
    """A cloud w pixels wide, white on top and grey underneath."""
    for dy, (a, b, colour) in enumerate(((w // 3, 2 * w // 3, 15), (w // 6, 5 * w // 6, 15),
                                         (0, w, 15), (1, w - 1, 7))):
        c.rect(x + a, y + dy, x + b - 1, y + dy, colour)


DAY_SKY = [(4, 1), (3, Texture("░", 9, 1)), (3, Texture("▒", 9, 1)), (3, Texture("▓", 9, 1))]

PLANE = [
    "RR............................",
    "RRR...........................",
    "RRRR..........................",
    "RRRRWWWWWWWWWWWWWWWWWWWWWWW...",
    "WWWWWcWcWcWcWcWcWcWcWcWcWWkkW.",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbWW",
    ".wWWWWWWWWWWWWWWWWWWWWWWWWWWW.",
    "..........wwwwwwwww...........",
    "...........ddddddd............",
]
PLANE_COLOURS = {"R": 12, "W": 15, "c": 3, "k": 0, "b": 1, "w": 7, "d": 8, "g": 0}


def flugani():
    c = Canvas(1)
    y = sky(c, DAY_SKY)
    c.rect(0, y, 79, y + 1, 9)  # haze over the horizon (row 14)
    for x, yy, w in ((6, 4, 16), (44, 2, 20), (66, 12, 12), (24, 14, 10)):
        cloud(c, x, yy, w)
    # The far shore: hills and the town, then the airfield.
    hills = [30, 29, 29, 28, 28, 28, 29, 29, 30, 30]
    for x in range(80):
        top = hills[(x // 8) % len(hills)]
        c.rect(x, top, x, 31, 2)
    # The town on the far shore left of the runway's start, clear of the
    # plane's way up, so that it stays whole behind it.
    for x0, h in ((3, 5), (6, 8), (9, 4), (13, 6), (16, 3)):
        c.rect(x0, 30 - h, x0 + 2, 31, 8)
        for wy in range(31 - h, 31, 2):
            c.pixel(x0 + 1, wy, 14)
    # Terminal and tower on the right.
    c.rect(57, 26, 77, 31, 7)
    c.rect(57, 25, 77, 25, 15)
    for x in range(59, 76, 3):
        c.rect(x, 27, x + 1, 29, 3)
    c.rect(52, 18, 53, 31, 7)
    c.rect(50, 15, 55, 17, 3)
    c.rect(50, 14, 55, 14, 8)
    c.pixel(52, 13, 12)
    # Grass, the runway with its centre line and lights, grass, the taxiway.
    c.rect(0, 32, 79, 33, 10)
    c.rect(0, 34, 79, 37, 8)
    for x in range(2, 80, 8):
        c.rect(x, 35, x + 4, 35, 15)
    for x in range(0, 80, 4):
        c.pixel(x, 34, 14)
        c.pixel(x + 2, 37, 14)
    c.rect(0, 38, 79, 39, 7)    # row 20: the taxiway
    c.rect(0, 40, 79, 41, 2)
    c.rect(0, 42, 79, 49, 0)
    c.centre(22, "Guten Flug! Ihre Maschine ist gestartet.", 0x0F)
    frames = []
    for x, yy, gear in ((22, 27, True), (28, 26, True), (34, 23, True), (40, 19, False), (46, 14, False),
                        (52, 9, False), (58, 4, False)):
        f = c.copy()
        f.blit(x, yy, PLANE, PLANE_COLOURS)
        if gear:
            f.blit(x + 6, yy + 9, ["k.............k"], {"k": 0})
        else:  # the trail behind it
            for k in range(1, 12, 3):
                f.pixel(x - k, yy + 4 + k // 3, 15)
        frames.append(f)
    write_animation("flugani", ["Plane animation: the plane takes off from the airfield and climbs",
                                "away, one step a second; the capture line goes on the grey",
                                "taxiway of row 20."], c, frames)


def hills(c, top, base, colours, seed):
    """Rolling hills: a skyline that rises and falls around pixel row `top`,
    filled down to `base` in bands of the colours (the last fills the rest)."""
    import math
    for x in range(80):
        h = int(3 + 2 * math.sin(x / 9 + seed) + math.sin(x / 4 + 2 * seed))
        y = top - h
        for k, colour in enumerate(colours):
            end = base if k == len(colours) - 1 else min(base, y + 1)
            c.rect(x, y, x, end, colour)
            y = end + 1


def train_car(c, x, y, length, nose):
    """A high-speed train's car, 8 pixels high: white with a band of windows
    and a red stripe; `nose` shapes its front (right end) as a streamlined cab."""
    for dx in range(length):
        px = x + dx
        front = length - dx  # pixels to the front end
        cut = 0 if not nose else max(0, 4 - front) if front < 5 else 0
        c.rect(px, y + 1 + cut, px, y + 1, 7) if cut == 0 else None
        for dy, colour in ((1, 7), (2, 15), (3, 0 if dx % 5 == 4 else 3), (4, 15), (5, 12), (6, 15)):
            if dy >= 1 + cut:
                c.pixel(px, y + dy, colour)
        c.pixel(px, y + 7, 8)
    if nose:
        c.rect(x + length - 4, y + 3, x + length - 2, y + 3, 1)  # the cab window
    else:  # the gangway to the next car
        c.rect(x + length, y + 1, x + length, y + 7, 8)
    for wx in range(x + 3, x + length - 2, 9):
        c.rect(wx, y + 7, wx + 1, y + 7, 0)


def zugani():
    c = Canvas(1)
    y = sky(c, DAY_SKY[:3])
    c.rect(0, y, 79, 25, Texture("▓", 9, 1))
    cloud(c, 8, 3, 18)
    cloud(c, 50, 6, 14)
    hills(c, 22, 35, [10, 2, Texture("▒", 10, 2)], 0.5)
    c.rect(0, 29, 79, 35, 2)  # the embankment, trees along it
    for tx in range(18, 80, 7):
        c.disc(tx, 27, 2.6, 2)
        c.disc(tx - 1, 26, 1.4, 10)
    # A village on the hill: houses with red roofs and a church tower.
    for hx in (44, 51, 58):
        c.rect(hx, 21, hx + 5, 24, 15)
        c.rect(hx - 1, 19, hx + 6, 20, 4)
        c.pixel(hx + 2, 22, 1)
    c.rect(65, 14, 67, 24, 7)
    c.rect(65, 12, 67, 13, 4)
    c.pixel(66, 11, 14)
    # The station on the left: the building, and under its canopy the hall
    # on the platform with its doors, pillars and the station clock, seen
    # once the train has left.
    c.rect(0, 18, 14, 27, 6)
    c.rect(0, 17, 15, 17, 4)
    for wx in range(2, 13, 4):
        c.rect(wx, 20, wx + 1, 22, 14)
    c.put(2, 12, "BAHNHOF", 0x6E)
    c.rect(0, 28, 19, 28, 7)          # the canopy
    c.rect(0, 29, 19, 35, 8)          # the hall's wall in its shade
    for dx in (3, 11):                # doors, lit inside
        c.rect(dx, 31, dx + 2, 35, 6)
        c.rect(dx + 1, 32, dx + 1, 33, 14)
    for px in (1, 8, 15, 19):         # the canopy's pillars
        c.rect(px, 29, px, 35, 7)
    c.rect(16, 30, 18, 31, 15)        # the clock
    c.pixel(17, 30, 0)
    c.rect(5, 35, 9, 35, 4)           # a bench
    # Catenary masts and wire over the track.
    c.rect(0, 25, 79, 25, 8)
    for mx in range(20, 80, 16):
        c.rect(mx, 25, mx, 35, 8)
        c.rect(mx - 2, 26, mx, 26, 8)
    c.rect(0, 36, 79, 36, 7)   # rails
    c.rect(0, 37, 79, 37, 6)   # sleepers
    for x in range(0, 80, 3):
        c.pixel(x, 37, 8)
    c.rect(0, 38, 79, 39, 7)   # row 20: the platform
    c.rect(0, 40, 79, 41, 8)
    c.rect(0, 42, 79, 49, 0)
    c.centre(22, "Bitte einsteigen, der Zug fährt ab!", 0x0F)
    frames = []
    for front in range(30, 103, 12):
        f = c.copy()
        for k, (length, nose) in enumerate(((28, False), (28, False), (30, True))):
            train_car(f, front - 88 + 29 * k, 28, length, nose)
        frames.append(f)
    write_animation("zugani", ["Train animation: the train leaves the station, one step a second;",
                               "the capture line goes on the grey platform of row 20."], c, frames)


BUS = [
    "..YYYYYYYYYYYYYYYYYYYYYYYYYYYY..",
    ".YYYYYYYYYYYYYYYYYYYYYYYYYYYYYY.",
    ".YccccYccccYccccYccccYccccYcccY.",
    ".YccccYccccYccccYccccYccccYccccY",
    ".YccccYccccYccccYccccYccccYccccY",
    ".YYYYYYYYYYYYYYYYYYYYYYYYYYYcccY",
    ".YYYYYYYYYYYYYYYYYYYYYYYYYYYcccY",
    ".YYYYYYYYYYYYYYYYYYYYYYYYYYYcccY",
    ".YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY",
    ".YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYW",
    ".ddddkkkkddddddddddddddkkkkddddd",
    ".....kwwk..............kwwk.....",
]


def busani():
    c = Canvas(1)
    y = sky(c, DAY_SKY[:2])
    c.rect(0, y, 79, 21, Texture("▒", 9, 1))
    cloud(c, 30, 3, 16)
    cloud(c, 62, 5, 12)
    # A street of houses: walls, roofs, lit windows, doors.
    x = 0
    for k, (w, h, wall, roof) in enumerate(((12, 12, 6, 4), (10, 16, 7, 8), (14, 10, 15, 4),
                                             (9, 14, 3, 8), (12, 12, 6, 4), (11, 15, 7, 4),
                                             (12, 11, 15, 8))):
        top = 31 - h
        c.rect(x, top, x + w - 1, 31, wall)
        c.rect(x, top - 2, x + w - 1, top - 1, roof)
        c.rect(x + 1, top - 3, x + w - 2, top - 3, roof)
        for wy in range(top + 1, 28, 4):
            for wx in range(x + 2, x + w - 2, 4):
                c.rect(wx, wy, wx + 1, wy + 1, 14 if (wx + wy + k) % 3 else 1)
        c.rect(x + w // 2, 28, x + w // 2 + 1, 31, 0)
        x += w + 1
    # Pavement, street with its centre line, kerb, row 20 the far pavement.
    c.rect(0, 32, 79, 33, 7)
    c.rect(0, 34, 79, 37, 8)
    for x in range(0, 80, 8):
        c.rect(x, 36, x + 3, 36, 15)
    for lx in (9, 41, 73):  # street lamps
        c.rect(lx, 22, lx, 33, 8)
        c.rect(lx - 1, 21, lx + 1, 21, 14)
    c.rect(0, 38, 79, 39, 7)
    c.rect(0, 40, 79, 41, 8)
    c.rect(0, 42, 79, 49, 0)
    c.centre(22, "Der Bus fährt ab - bitte festhalten!", 0x0F)
    frames = []
    for x in range(-18, 55, 12):
        f = c.copy()
        f.blit(x, 24, BUS, {"Y": 14, "c": 3, "d": 8, "k": 0, "w": 7, "W": 15})
        for i, ch in enumerate(" VEMOFANG-LINIE "):  # the line's name on its side
            if 1 <= x + 4 + i <= 80:
                f.text[(x + 4 + i, 16)] = (ch, 0x6E)
        frames.append(f)
    write_animation("busani", ["Bus animation: the bus drives off down the street, one step a",
                               "second; the capture line goes on the grey pavement of row 20."], c, frames)


SHIP = [
    ".................dd...........",
    "................rrrr..........",
    "................kkkk..........",
    "..........wwwwwwwwwwwwww......",
    "..........WcWcWcWcWcWcWW......",
    "....WWWWWWWWWWWWWWWWWWWWWWWW..",
    "WWWWWcWcWcWcWcWcWcWcWcWcWcWWWW",
    ".WWWWWWWWWWWWWWWWWWWWWWWWWWWW.",
    "..RRRRRRRRRRRRRRRRRRRRRRRRRR..",
]


def shipani():
    c = Canvas(3)
    y = sky(c, [(3, 1), (3, Texture("░", 11, 1)), (2, Texture("▒", 11, 1))])
    c.rect(0, y, 79, 19, Texture("▓", 11, 1))
    cloud(c, 10, 2, 16)
    cloud(c, 48, 5, 20)
    # The far coast with dunes and a lighthouse, the sea in waves.
    hills(c, 20, 21, [10, 2], 1.7)
    c.rect(0, 20, 69, 20, 2)
    c.rect(0, 21, 69, 21, 14)  # the beach
    c.rect(70, 8, 72, 21, 15)
    for ly in (10, 14, 18):
        c.rect(70, ly, 72, ly + 1, 12)
    c.rect(69, 6, 73, 7, 14)
    c.rect(70, 5, 72, 5, 4)
    sea = [Texture("░", 9, 1), Texture("▒", 9, 1), 1, Texture("░", 9, 1)]
    for r in range(11, 19):
        c.rect(0, 2 * r, 79, 2 * r + 1, sea[r % len(sea)])
    for r in range(12, 19, 2):
        for x in range((r * 7) % 11, 80, 11):
            c.text[(x + 1, r + 1)] = ("≈", 0x1F)
    c.rect(0, 38, 79, 39, 7)   # row 20: the quay
    c.rect(0, 40, 79, 41, 8)
    c.rect(0, 42, 79, 49, 0)
    c.centre(22, "Leinen los - die Fähre legt ab!", 0x0F)
    frames = []
    for x in (-14, -3, 8, 20, 31, 43, 54):
        f = c.copy()
        f.blit(x, 26, SHIP, {"W": 15, "w": 7, "c": 1, "r": 12, "k": 0, "R": 4, "d": 8})
        for dx, dy in ((-1, -1), (-2, -2), (-4, -3)):  # smoke
            f.pixel(x + 17 + dx, 25 + dy, 7)
        for r in range(13, 19):  # the ship hides the waves behind it
            for col in range(x + 1, x + 31):
                if f.px[2 * r][col - 1] != c.px[2 * r][col - 1] if 1 <= col <= 80 else False:
                    f.text.pop((col, r + 1), None)
        frames.append(f)
    write_animation("shipani", ["Ship animation: the ferry casts off and steams out, one step a",
                                "second; the capture line goes on the grey quay of row 20."], c, frames)


def knast():
    c = Canvas(0)
    # A prison wall of bricks (mortar one pixel wide, every other course
    # offset) around a barred window with the night sky behind it.
    for y in range(38):
        for x in range(80):
            course = y // 4
            mortar = y % 4 == 3 or (x + 4 * (course % 2)) % 9 == 0
            c.pixel(x, y, 8 if mortar else (4 if (x // 9 + course) % 3 else 6))
    c.rect(21, 4, 58, 33, 1)        # the window
    c.rect(19, 2, 60, 3, 7)
    c.rect(19, 34, 60, 35, 7)
    c.rect(19, 2, 20, 35, 7)
    c.rect(59, 2, 60, 35, 7)
    c.rect(19, 36, 60, 36, 8)
    c.disc(52, 10, 4, 14)           # the moon
    c.disc(54, 9, 4, 1)
    for sx, sy in ((25, 7), (31, 5), (45, 6), (56, 22), (24, 26), (27, 15)):
        c.pixel(sx, sy, 15)
    # Mr. X behind the bars: hat, masked face, coat, hands on the bars.
    c.rect(32, 12, 47, 13, 8)       # hat brim
    c.rect(34, 6, 45, 11, 8)        # hat
    c.rect(34, 10, 45, 11, 0)       # hat band
    c.rect(35, 14, 44, 21, 15)      # face
    c.rect(35, 20, 44, 21, 7)       # chin in shade
    c.rect(35, 16, 44, 17, 0)       # mask
    c.rect(37, 16, 38, 16, 15)      # eyes
    c.rect(41, 16, 42, 16, 15)
    c.rect(38, 19, 41, 19, 4)       # mouth
    c.rect(29, 22, 50, 33, 8)       # coat
    c.rect(37, 22, 42, 27, 15)      # collar
    c.rect(39, 22, 40, 28, 12)      # tie
    for bx in range(23, 58, 6):     # the bars
        c.rect(bx, 4, bx, 33, 15)
        c.rect(bx + 1, 4, bx + 1, 33, 7)
    c.rect(21, 19, 58, 19, 7)
    for hx in (28, 47):             # hands round the bars
        c.rect(hx, 23, hx + 3, 26, 15)
    c.rect(0, 38, 79, 49, 0)
    c.centre(21, "Hinter Gittern! Der Unbekannte wandert in den Knast.", 0x0E)
    c.centre(23, "─ Taste drücken ─", 0x0E)
    write("knast", ["Capture, second screen: Mr. X behind the bars of a prison window."], c)


def gambler():
    c = Canvas(0)
    # The slot machine, its reels where the door writes them (glyphs in
    # rows 3 to 5 from columns 36, 45, 54, 63 and 72 on black, the stop
    # prompts on row 8 from columns 35, 44, 53, 62 and 71 on light grey): a
    # blue cabinet from row 2 to 10 beside the header bar, the lever on its
    # right, on a dark stand.
    c.rect(33, 2, 76, 19, 1)
    top = "╔" + "═" * 42 + "╗"
    c.put(34, 2, top, 0x1B)
    for k in range(5):
        left = 35 + 9 * k
        c.put(left, 2, "╤════╤", 0x1B)
        for r in range(3, 6):
            c.put(left, r, "│", 0x1F)
            c.put(left + 1, r, "    ", 0x00)
            c.put(left + 5, r, "│", 0x1F)
        c.put(left, 6, "└────┘", 0x1F)
        c.put(left, 8, "      ", 0x77)
    for r in range(3, 10):
        c.put(34, r, "║", 0x1B)
        c.put(77, r, "║", 0x1B)
    c.put(34, 7, "╟" + "─" * 42 + "╢", 0x1B)
    c.put(43, 7, " V E M O - J A C K P O T ", 0x1E)
    for col in (37, 40, 71, 74):
        c.put(col, 7, "■", 0x1C)
    c.put(39, 9, "Taste drücken, wenn <S>top blinkt", 0x1B)
    c.put(34, 10, "╚" + "═" * 42 + "╝", 0x1B)
    # The lever: a red knob on its rod, the socket in the cabinet's side.
    c.put(79, 2, "▄▄", 0x0C)
    c.put(79, 3, "▀▀", 0x0C)
    for r in range(4, 7):
        c.put(79, r, "▐", 0x07)
    c.put(79, 7, "▄▄", 0x08)
    c.put(79, 8, "▀▀", 0x08)
    # How to play, beside the machine.
    c.put(2, 4, "Einsatz:", 0x03)
    c.put(11, 4, "1 Busticket", 0x0E)
    c.put(2, 6, "Fünf Walzen, jede hält", 0x03)
    c.put(2, 7, "an, sobald du eine", 0x03)
    c.put(2, 8, "Taste drückst.", 0x03)
    c.put(2, 10, "B", 0x0E)
    c.put(4, 10, "spielen", 0x0F)
    c.put(15, 10, "Q", 0x0E)
    c.put(17, 10, "lieber nicht", 0x0F)
    c.put(2, 12, "Nur ein Spiel, bis etwas", 0x08)
    c.put(2, 13, "Neues im Fahrtenbuch steht.", 0x08)
    # The prize table below the machine, right of the win animation (rows
    # 15 to 19, columns 1 to 54) and above the door's answer in row 22.
    c.box(56, 13, 25, 9, 0x03, title="Gewinnplan", title_attr=0x0E)
    c.put(58, 14, "Walzen", 0x08)
    c.put(70, 14, "Gewinn", 0x08)
    prizes = [("00000-05000", "Ort Mr.X", 0x0F, "*"), ("05001-15000", "1 Schiff", 0x0A, ""),
              ("15001-30000", "1 Flug", 0x0C, ""), ("30001-50000", "1 Bahn", 0x09, ""),
              ("50001-99999", "Bus zurück", 0x0E, "")]
    for k, (band, prize, attr, star) in enumerate(prizes):
        c.put(58, 15 + k, band, 0x07)
        c.put(70, 15 + k, prize, attr)
        if star:
            c.put(70 + len(prize), 15 + k, star, 0x0E)
    c.put(58, 20, "* und der Bus zurück", 0x08)
    write("gambler", ["The slot machine: five reels (glyphs in rows 3 to 5 from columns 36, 45,",
                      "54, 63 and 72, on black), the \"<S>top\" prompts on row 8 from columns 35,",
                      "44, 53, 62 and 71 (blanked on light grey), the win animation in rows 15 to",
                      "19 from column 1 to 54, \"CHECKING\" at column 35 of row 18 and the messages",
                      "on row 22; the prize table right of the win animation."], c,
          ["header 30 Gewinnspiel | VEMO-Jackpot", "shadow 34 2 44 9"])


def bestlist():
    c = Canvas(0)
    # Two tables on a light grey board, rows 5 to 21: Mr. X's best on the
    # left (names at column 7, scores at 33), the detectives' on the right
    # (44 and 70), places 1 on row 8 and 2 to 10 on rows 10 to 18; rows 20
    # and 21 stay blank for a message about a missing list.
    c.rect(0, 8, 79, 41, 7)
    # One table, the two lists side by side with a rule between them.
    c.box(2, 5, 78, 15, 0x71, title="Die besten Unbekannten", title_attr=0x70)
    c.put(42, 5, " Die besten Detektive ", 0x70)
    c.put(3, 7, "─" * 76, 0x78)
    c.put(2, 7, "├", 0x71)
    c.put(79, 7, "┤", 0x71)
    for r in range(6, 19):
        c.put(40, r, "│", 0x71)
    c.put(40, 5, "┬", 0x71)
    c.put(40, 7, "┼", 0x71)
    c.put(40, 19, "┴", 0x71)
    for name_col, score_col in ((7, 33), (44, 70)):
        c.put(name_col, 6, "Name", 0x71)
        c.put(score_col, 6, "Punkte", 0x71)
        # The places in badges in front of the names, a blank from them, in
        # the colours the door writes their names in: gold for the best,
        # then cyan, blue and dark blue.
        badges = {1: 0x6E, 2: 0x3F, 3: 0x3F, 4: 0x3F, 5: 0x1F, 6: 0x1F, 7: 0x1F, 8: 0x17, 9: 0x17, 10: 0x17}
        for place, attr in badges.items():
            row = 8 if place == 1 else 8 + place
            c.put(name_col - 3, row, f"{place:>2}", attr)
    c.put(2, 4, "Wer am meisten Punkte in einem Spiel holte, steht oben.", 0x03)
    key_prompt(c, 23)
    write("bestlist", ["The all-time best lists: Mr. X on the left (names at column 7, scores at",
                       "column 33), the detectives on the right (44 and 70), rows 8 and 10 to 18,",
                       "on light grey; rows 20 and 21 take a message about a missing list."], c,
          ["header 79 Die Bestenlisten aller Zeiten"])


def endgame():
    c = Canvas(0)
    # Mr. X's moves in two tables: move, ticket (the door writes the word on
    # black at column 6 or 46), town number and name on light grey (columns
    # 14 and 19, or 54 and 59); moves 1-12 on rows 8-19, 13-25 on rows 7-19.
    # The ticket column is a dark band through each table, its head in it.
    c.rect(58, 0, 76, 3, 7)                     # the game's number, row 2
    c.put(60, 2, "Spiel Nr.", 0x71)
    for left, width, first, top in ((1, 37, 1, 8), (41, 37, 13, 7)):
        c.rect(left - 1, 6, left + width - 2, 39, 7)
        c.box(left, 4, width, 17, 0x71)
        band = left + 4                          # columns band .. band + 6
        c.rect(band - 1, 8, band + 5, 37, 0)
        c.put(band, 4, "┬" + "─" * 5 + "┬", 0x71)
        c.put(band, 20, "┴" + "─" * 5 + "┴", 0x71)
        for r in range(5, 20):
            c.put(band, r, "│", 0x71 if r == 6 else 0x08)
            c.put(band + 6, r, "│", 0x71 if r == 6 else 0x08)
        c.put(band, 6, "┼", 0x71)
        c.put(band + 6, 6, "┼", 0x71)
        c.put(left + 1, 5, "Zug", 0x71)
        c.put(band + 1, 5, "Ticket", 0x0E)
        c.put(left + 12, 5, "Nr.", 0x71)
        c.put(left + 17, 5, "Stadt", 0x71)
        c.put(left + 1, 6, "───", 0x71)
        c.put(band + 1, 6, "─────", 0x08)
        c.put(band + 7, 6, "─" * (width - 12), 0x71)
        c.put(left, 6, "├", 0x71)
        c.put(left + width - 1, 6, "┤", 0x71)
        for k in range(13 if first == 13 else 12):
            c.put(left + 1, top + k, f"{first + k:>2}", 0x71)
    c.put(2, 22, "FLUG", 0x0C)
    c.put(8, 22, "BAHN", 0x09)
    c.put(14, 22, "BUS", 0x0E)
    c.put(19, 22, "BONUS", 0x0A)
    c.put(25, 22, "= Schiff", 0x03)
    key_prompt(c)
    write("endgame", ["After the game: the door writes the game number at column 70 of row 2 and",
                      "every move of Mr. X: ticket word on black at column 6 (moves 1-12, rows",
                      "8-19) or 46 (moves 13-25, rows 7-19), town number and name on light grey",
                      "at columns 14 and 19 or 54 and 59."], c,
          ["header 58 Spielende | Alle Züge von Mr. X", "shadow 1 4 37 17", "shadow 41 4 37 17"])


if __name__ == "__main__":
    title()
    gewonnen()
    aufgeben()
    gefangen()
    gameover()
    flugani()
    zugani()
    busani()
    shipani()
    knast()
    gambler()
    bestlist()
    endgame()
    notkopf()
    logkopf()
    top10("top10det", "Top 10 der Detektive | Die besten Spürnasen", magnifier, "The detectives")
    umtausch()
    top10("top10mys", "Top 10 der Unbekannten | Die geschicktesten Flüchtigen", hat, "Mr. X players")
