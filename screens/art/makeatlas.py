#!/usr/bin/env python3
"""Writes the atlas pages (screens/src/atlas1.scr to atlas8.scr).

    screens/art/makeatlas.py

Each page lists the towns of one regional map with their destinations by
plane, train, bus and ship (names and connections from screens/towns.cpp).

The layout, the same on every page of every map: the town's number in
columns 1-3, its full name in 5-21, then one column per ticket kind in the
order of the tickets, each a fixed width and at least two blanks from the
next, so that no full list reads on into its neighbour: plane 24-32, train
35-49 (four numbers), bus 53-71 (five numbers, the most a town has), ship
74-80. The number, the name and all four lists at their widest would need
about 95 columns; only 11 towns have an airport, 12 a ferry and 4 a fifth
train, so a longer list in those columns goes on in the same column on the
next row (eight towns in all take two rows). Names are never cut, and every
number stands in its ticket's colour under its heading. A region
that does not fit on one page (18 rows) goes on over as few further pages as
it needs, each waiting for Enter, the towns spread evenly; where a page has
room, a blank row sets off every group of five towns.

The build does not run this tool; the sources it writes are committed.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "screens", "geo"))
from makemaps import TITLES, read_marks, read_towns  # noqa: E402

KINDS = [  # key in towns, heading, first column, width, colour
    ("plane", "Flug", 24, 9, 0x0C),
    ("train", "Bahn", 35, 15, 0x09),
    ("bus", "Bus", 53, 19, 0x0E),
    ("ship", "Schiff", 74, 7, 0x0A),
]
NUMBER, NAME = 1, 5
FIRST_ROW, LAST_ROW = 6, 23
GROUP = 5


def wrap(numbers, width):
    """The list in rows of at most `width` characters, numbers one blank apart."""
    rows, cur = [], ""
    for n in map(str, numbers):
        if cur and len(cur) + 1 + len(n) > width:
            rows.append(cur)
            cur = n
        else:
            cur = f"{cur} {n}" if cur else n
    rows.append(cur or "-")
    return rows


def town_lines(town):
    """The rows of one town: [{kind: text}] with the long lists wrapped."""
    rows = []
    for key, _, _, width, _ in KINDS:
        for k, text in enumerate(wrap(town[key], width)):
            while len(rows) <= k:
                rows.append({})
            rows[k][key] = text
    return rows


def paginate(numbers, towns):
    """Pages of [(town, rows, blank rows before it)]: as few pages as the rows
    need, the towns spread evenly over them, and a blank row before every
    fifth town of the region where the page has room for all of them."""
    rows = LAST_ROW - FIRST_ROW + 1
    lines = {t: town_lines(towns[t]) for t in numbers}
    total = sum(len(v) for v in lines.values())
    count = -(-total // rows)
    while True:
        target = -(-total // count)
        pages, page, used = [], [], 0
        for t in numbers:
            n = len(lines[t])
            if page and (used + n > rows or (used >= target and len(pages) < count - 1)):
                pages.append(page)
                page, used = [], 0
            page.append(t)
            used += n
        pages.append(page)
        if len(pages) <= count and all(sum(len(lines[t]) for t in p) <= rows for p in pages):
            break
        count += 1
    out = []
    for page in pages:
        gaps = [1 if i > 0 and (numbers.index(t) % GROUP == 0) else 0 for i, t in enumerate(page)]
        if sum(len(lines[t]) for t in page) + sum(gaps) > rows:
            gaps = [0] * len(page)
        out.append([(t, lines[t], g) for t, g in zip(page, gaps)])
    return out


def put(grid, c, r, s, attr):
    for i, ch in enumerate(s):
        grid[r - 1][c - 1 + i] = (ch, attr)


def draw_page(k, lo, hi, page, n, count):
    grid = [[(" ", 0x00) for _ in range(80)] for _ in range(25)]
    put(grid, NUMBER, 4, "Nr.", 0x03)
    put(grid, NAME, 4, "Stadt", 0x03)
    for _, head, col, _, colour in KINDS:
        put(grid, col, 4, head, colour)
    put(grid, 1, 5, "─" * 80, 0x03)
    r = FIRST_ROW
    for t, lines, gap in page:
        r += gap
        put(grid, NUMBER, r, f"{t:>3}", 0x0B)
        put(grid, NAME, r, towns_[t]["name"], 0x0F)
        for row in lines:
            for key, _, col, _, colour in KINDS:
                if key in row:
                    put(grid, col, r, row[key], 0x08 if row[key] == "-" else colour)
            r += 1
    put(grid, 1, 24, "─" * 80, 0x03)
    if n < count:
        rest = [t for t, _, _ in pages_[n]]  # the next page's towns
        put(grid, 2, 25, "Weiter mit", 0x03)
        put(grid, 13, 25, "Enter", 0x0E)
        put(grid, 18, 25, f": Städte {rest[0]}-{rest[-1]}", 0x03)
    else:
        put(grid, 2, 25, "Manche Strecken gibt es nur in einer Richtung.", 0x08)
    side = f"Städte {lo}-{hi}" + (f", Seite {n} von {count}" if count > 1 else "")
    header = f"header 79 Atlas {k}: {TITLES[k]} | {side}"
    return grid, header


def layer(grid, keys):
    text = ["".join(ch for ch, _ in row).rstrip() for row in grid]
    colours = ["".join(keys[a] for _, a in row) for row in grid]
    return text + ["colours"] + colours + ["end"]


towns_ = None
pages_ = None


def main():
    global towns_, pages_
    marks = read_marks()
    towns_ = read_towns()
    for k in range(1, 9):
        numbers = sorted(t for t in marks if marks[t][0] == k)
        lo, hi = numbers[0], numbers[-1]
        pages_ = paginate(numbers, towns_)
        drawn = [draw_page(k, lo, hi, p, n + 1, len(pages_)) for n, p in enumerate(pages_)]
        attrs = sorted({a for grid, _ in drawn for row in grid for _, a in row})
        keys = {a: "abcdefghijklmnopqrstuvwxyz"[i] for i, a in enumerate(attrs)}
        out = [f"# Atlas page {k}: the towns of map {k} with their destinations by plane,",
               "# train, bus and ship, each kind in its ticket colour, in the columns every",
               "# atlas page shares, two blanks or more apart: number 1-3, name 5-21,",
               "# plane 24-32, train 35-49, bus 53-71, ship 74-80 (all four at their widest",
               "# would need some 95 columns; a list longer than its column goes on in it",
               "# on the next row). Generated by screens/art/makeatlas.py: edit the tool,",
               "# not this file."]
        out += [f"colour {keys[a]} {a:02X}" for a in attrs]
        out.append(f"default {keys[0x00]}")
        for i, (grid, header) in enumerate(drawn):
            out.append("picture" if i == 0 else "page")
            out += layer(grid, keys)
            out.append(header)
        with open(os.path.join(ROOT, "screens", "src", f"atlas{k}.scr"), "w", encoding="utf-8") as f:
            f.write("\n".join(out) + "\n")
        print(f"atlas{k}: {len(numbers)} towns on {len(pages_)} page(s)")


if __name__ == "__main__":
    main()
