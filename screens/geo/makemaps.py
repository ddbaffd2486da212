#!/usr/bin/env python3
"""Draws the eight regional maps (screens/src/karte1.scr to karte8.scr).

    screens/geo/makemaps.py [0-8 ...]  (writes karte1-8.scr and, for 0, the
                                        overview atlas0.scr; all by default)

Real geography fitted around the fixed town markers: for each map a
thin-plate spline through the map's towns carries the towns' real
coordinates (towns.txt) onto their marker cells, and the land mask
(land.txt), Germany's outline (germany.txt) and the rivers (rivers.txt) go
through the same warp. Each cell holds two square pixels (upper and lower
half block), so coasts and rivers are drawn at 80 x 46 pixels in rows 1-23;
rows 24 and 25 hold the legend.

Where the markers stand too far from the real places for a warp, a map is
drawn by hand in screen coordinates (drawK.txt, see "drawings by hand"
below): rivers that must pass their towns, lakes, seas, hills, borders.

Over the land and water go, in this order: the railway lines (only between
two towns that both have a station, routed around every town's symbol,
number and name), the towns' labels (number beside the symbol, the name
beside the number or in the row above or below, never running into another
label) and the symbols at the marker cells on light grey. Marker positions
come from screens/screens.cpp, names and train connections from
screens/towns.cpp; this tool only reads them.

Plain Python 3, no packages; the build does not run it (the generated
sources are committed).
"""
import heapq
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
MAP_ROWS = 23  # rows 1-23 are the map, 24-25 the legend
COLS = 80
THRESHOLD = float(os.environ.get("VEMO_WARP_THRESHOLD", "1000"))

TITLES = {
    1: "Norddeutschland und die Nordseeküste",
    2: "Westfalen und das Ruhrgebiet",
    3: "Rheinland, Hessen und die Pfalz",
    4: "Baden-Württemberg und das Saarland",
    5: "Mecklenburg-Vorpommern",
    6: "Brandenburg, Sachsen und Thüringen",
    7: "Franken und die Oberpfalz",
    8: "Bayern",
}

# The northern edge of the Alps (longitude, latitude), west to east; south
# of it is mountain land. Drawn by hand after any atlas.
ALPS_EDGE = [(9.3, 47.62), (9.9, 47.62), (10.3, 47.66), (10.7, 47.70), (11.0, 47.72),
             (11.4, 47.76), (11.8, 47.78), (12.2, 47.78), (12.6, 47.78), (12.9, 47.82),
             (13.3, 47.90), (14.2, 47.95), (16.0, 47.95)]

# ---- inputs --------------------------------------------------------------


def read_marks():
    text = open(os.path.join(ROOT, "screens", "screens.cpp"), encoding="utf-8").read()
    marks = {}
    for town, m, c, r in re.findall(r"\{(\d+), (\d), (\d+), (\d+)\}", text):
        marks[int(town)] = (int(m), int(c), int(r))
    assert len(marks) == 189, len(marks)
    return marks


def read_towns():
    text = open(os.path.join(ROOT, "screens", "towns.cpp"), encoding="utf-8").read()
    towns = {}
    pattern = (r'\{"([^"]*)"_cp, \{\{([^}]*)\}, \{([^}]*)\}, \{([^}]*)\}, \{([^}]*)\}\}\},'
               r'\s*// (\d+)')
    for m in re.finditer(pattern, text):
        lists = [[int(x) for x in g.split(",") if x.strip()] for g in m.groups()[1:5]]
        towns[int(m.group(6))] = {"name": m.group(1), "plane": lists[0], "train": lists[1],
                                  "bus": lists[2], "ship": lists[3]}
    assert len(towns) == 189, len(towns)
    return towns


def read_coordinates():
    coords = {}
    for line in open(os.path.join(HERE, "towns.txt"), encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        n, lon, lat = line.split()[:3]
        coords[int(n)] = (float(lon), float(lat))
    return coords


def read_lines(name):
    lines, cur = [], []
    for line in open(os.path.join(HERE, name), encoding="utf-8"):
        if line.startswith(">"):
            if cur:
                lines.append(cur)
            cur = []
        elif line.strip() and not line.startswith("#"):
            lon, lat = line.split()
            cur.append((float(lon), float(lat)))
    if cur:
        lines.append(cur)
    return lines


class LandMask:
    """The 0.02 degree land mask of land.txt (lakes count as water)."""

    def __init__(self):
        rows = []
        head = None
        for line in open(os.path.join(HERE, "land.txt"), encoding="utf-8"):
            if line.startswith("#"):
                head = line
                continue
            values = [int(v) for v in line.split()]
            row, v = [], values[0]
            for run in values[1:]:
                row.extend([v] * run)
                v = 1 - v
            rows.append(row)
        r = re.search(r"-R([\d.]+)/([\d.]+)/([\d.]+)/([\d.]+)", head)
        self.west, self.east, self.south, self.north = map(float, r.groups())
        self.rows = rows
        self.step = 0.02

    def land(self, lon, lat):
        i = round((self.north - lat) / self.step)
        j = round((lon - self.west) / self.step)
        if i < 0 or i >= len(self.rows) or j < 0 or j >= len(self.rows[0]):
            return False
        return self.rows[i][j] == 1


class Region:
    """Inside test for polygons by scanlines, cached per latitude row."""

    def __init__(self, rings, step=0.01):
        self.edges = []
        for ring in rings:
            for k in range(len(ring)):
                a, b = ring[k], ring[(k + 1) % len(ring)]
                if a[1] != b[1]:
                    self.edges.append((a, b))
        self.step = step
        self.cache = {}

    def crossings(self, lat):
        key = round(lat / self.step)
        if key not in self.cache:
            y = key * self.step
            xs = []
            for (x0, y0), (x1, y1) in self.edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            self.cache[key] = xs
        return self.cache[key]

    def inside(self, lon, lat):
        n = 0
        for x in self.crossings(lat):
            if x < lon:
                n += 1
            else:
                break
        return n % 2 == 1


def read_pins():
    pins = []
    for line in open(os.path.join(HERE, "pins.txt"), encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            m, lon, lat, c, r = line.split()[:5]
            pins.append((int(m), float(lon), float(lat), float(c), float(r)))
    return pins


PINS = read_pins()


def alps(lon, lat):
    """0 outside the Alps, 1 in them, 2 high up (0.15 degrees inside the edge)."""
    for (x0, y0), (x1, y1) in zip(ALPS_EDGE, ALPS_EDGE[1:]):
        if x0 <= lon <= x1:
            edge = y0 + (lon - x0) * (y1 - y0) / (x1 - x0)
            return 0 if lat >= edge else 1 if lat > edge - 0.15 else 2
    return 0


# ---- the warp ------------------------------------------------------------


def solve(a, b):
    """Solves a x = b (Gaussian elimination with pivoting); b is a list of columns."""
    n = len(a)
    m = [row[:] + [col[i] for col in b] for i, row in enumerate(a)]
    for i in range(n):
        p = max(range(i, n), key=lambda k: abs(m[k][i]))
        m[i], m[p] = m[p], m[i]
        for k in range(i + 1, n):
            f = m[k][i] / m[i][i]
            if f:
                for j in range(i, len(m[k])):
                    m[k][j] -= f * m[i][j]
    x = [[0.0] * n for _ in b]
    for i in reversed(range(n)):
        for c in range(len(b)):
            s = m[i][n + c] - sum(m[i][j] * x[c][j] for j in range(i + 1, n))
            x[c][i] = s / m[i][i]
    return x


class Spline:
    """Thin-plate spline from points src to points dst (2-D each)."""

    def __init__(self, src, dst, smooth=0.0):
        n = len(src)
        self.src = src
        a = [[0.0] * (n + 3) for _ in range(n + 3)]
        for i in range(n):
            for j in range(n):
                a[i][j] = self.u(src[i], src[j])
            a[i][i] += smooth
            a[i][n], a[i][n + 1], a[i][n + 2] = 1.0, src[i][0], src[i][1]
            a[n][i], a[n + 1][i], a[n + 2][i] = 1.0, src[i][0], src[i][1]
        bx = [p[0] for p in dst] + [0.0] * 3
        by = [p[1] for p in dst] + [0.0] * 3
        self.wx, self.wy = solve(a, [bx, by])

    @staticmethod
    def u(p, q):
        r2 = (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2
        return 0.0 if r2 == 0 else r2 * math.log(r2) / 2

    def __call__(self, p):
        n = len(self.src)
        x = self.wx[n] + self.wx[n + 1] * p[0] + self.wx[n + 2] * p[1]
        y = self.wy[n] + self.wy[n + 1] * p[0] + self.wy[n + 2] * p[1]
        for i, s in enumerate(self.src):
            k = self.u(p, s)
            x += self.wx[i] * k
            y += self.wy[i] * k
        return x, y


def affine_residuals(src, dst):
    # Least squares x' = a + b x + c y (each coordinate).
    rows = [[1.0, p[0], p[1]] for p in src]
    ata = [[sum(r[i] * r[j] for r in rows) for j in range(3)] for i in range(3)]
    cols = []
    for d in range(2):
        cols.append([sum(r[i] * q[d] for r, q in zip(rows, dst)) for i in range(3)])
    cx, cy = solve(ata, cols)
    res = []
    for r, q in zip(rows, dst):
        px = sum(a * b for a, b in zip(cx, r))
        py = sum(a * b for a, b in zip(cy, r))
        res.append(math.hypot(px - q[0], py - q[1]))
    return res


class Warp:
    """Screen pixels <-> geographic coordinates for one map.

    Screen x runs in cell widths from the left edge, y in half rows from the
    top (one half row is as high as a cell is wide); the centre of cell
    (c, r) is (c - 0.5, 2r - 1)."""

    def __init__(self, k, towns, coords, marks, lat0):
        self.map = k
        self.k = math.cos(math.radians(lat0))
        geo, scr, used = [], [], []
        for t in towns:
            lon, lat = coords[t]
            geo.append(self.metric(lon, lat))
            _, c, r = marks[t]
            scr.append((c - 0.5, 2 * r - 1.0))
            used.append(t)
        # Towns whose marker stands far from where an affine map would put
        # them would fold the land; they are left out of the warp.
        self.dropped = []
        while len(geo) > 6:
            res = affine_residuals(geo, scr)
            worst = max(range(len(res)), key=lambda i: res[i])
            if res[worst] < THRESHOLD:
                break
            self.dropped.append(used[worst])
            del geo[worst], scr[worst], used[worst]
        for pm, lon, lat, c, r in PINS:
            if pm == self.map:
                geo.append(self.metric(lon, lat))
                scr.append((c - 0.5, 2 * r - 1.0))
        self.forward = Spline(geo, scr, smooth=0.0005)
        self.geo_box = (min(p[0] for p in geo) / self.k, max(p[0] for p in geo) / self.k,
                        min(p[1] for p in geo), max(p[1] for p in geo))

    def metric(self, lon, lat):
        return (lon * self.k, lat)

    def to_screen(self, lon, lat):
        return self.forward(self.metric(lon, lat))


# ---- drawing -------------------------------------------------------------

WATER, LAND, ABROAD, RIVER = 0, 1, 2, 3


def terrain(warp, mask, germany, step=0.01):
    """Pixel classes [y][x] for 46 half rows and 80 columns, and mountains.

    The land is sampled on a fine geographic grid and every sample is carried
    to the screen; a pixel takes the class most of its samples have, a pixel
    no sample reached that of its nearest neighbour."""
    h = 2 * MAP_ROWS
    votes = [[[0, 0, 0] for _ in range(COLS)] for _ in range(h)]
    peaks = [[[0, 0, 0] for _ in range(COLS)] for _ in range(h)]
    west, east, south, north = warp.geo_box
    mw, mh = max(0.8, (east - west) * 0.4), max(0.5, (north - south) * 0.4)
    west, east, south, north = west - mw, east + mw, south - mh, north + mh
    # The warp on a coarse lattice; fine samples are placed by bilinear
    # interpolation, and lattice cells where the warp folds over (turns the
    # map over) are left out.
    coarse = 0.05
    nx, ny = int((east - west) / coarse) + 2, int((north - south) / coarse) + 2
    lattice = [[warp.to_screen(west + i * coarse, south + j * coarse) for i in range(nx)]
               for j in range(ny)]
    sub = int(round(coarse / step))
    for j in range(ny - 1):
        for i in range(nx - 1):
            p00, p10 = lattice[j][i], lattice[j][i + 1]
            p01, p11 = lattice[j + 1][i], lattice[j + 1][i + 1]
            ax, ay = p10[0] - p00[0], p10[1] - p00[1]
            bx, by = p01[0] - p00[0], p01[1] - p00[1]
            # North is up on the screen (y grows southwards): a cell keeps
            # its orientation when the cross product is negative.
            if ax * by - ay * bx >= 0:
                continue
            for v in range(sub):
                fv = (v + 0.5) / sub
                lat = south + (j + fv) * coarse
                for u in range(sub):
                    fu = (u + 0.5) / sub
                    lon = west + (i + fu) * coarse
                    x = (p00[0] * (1 - fu) + p10[0] * fu) * (1 - fv) + (p01[0] * (1 - fu) + p11[0] * fu) * fv
                    y = (p00[1] * (1 - fu) + p10[1] * fu) * (1 - fv) + (p01[1] * (1 - fu) + p11[1] * fu) * fv
                    xi, yi = int(math.floor(x)), int(math.floor(y))
                    if 0 <= xi < COLS and 0 <= yi < h:
                        if not mask.land(lon, lat):
                            cls = WATER
                        else:
                            cls = LAND if germany.inside(lon, lat) else ABROAD
                        votes[yi][xi][cls] += 1
                        if cls != WATER:
                            peaks[yi][xi][alps(lon, lat)] += 1
    classes = [[None] * COLS for _ in range(h)]
    mountain = [[0] * COLS for _ in range(h)]
    queue = []
    for y in range(h):
        for x in range(COLS):
            v = votes[y][x]
            if sum(v):
                classes[y][x] = max(range(3), key=lambda c: v[c])
                pk = peaks[y][x]
                mountain[y][x] = max(range(3), key=lambda c: pk[c]) if sum(pk) else 0
                queue.append((x, y))
    while queue:
        nxt = []
        for x, y in queue:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                a, b = x + dx, y + dy
                if 0 <= a < COLS and 0 <= b < h and classes[b][a] is None:
                    classes[b][a] = classes[y][x]
                    mountain[b][a] = mountain[y][x]
                    nxt.append((a, b))
        queue = nxt
    for y in range(h):
        for x in range(COLS):
            if classes[y][x] is None:
                classes[y][x] = LAND
    drop_specks(classes)
    return classes, mountain


def drop_specks(classes, smallest=3):
    """Water patches of fewer pixels than `smallest` inside land become land."""
    h = len(classes)
    seen = set()
    for y in range(h):
        for x in range(COLS):
            if classes[y][x] != WATER or (x, y) in seen:
                continue
            patch, todo = [], [(x, y)]
            seen.add((x, y))
            while todo:
                p = todo.pop()
                patch.append(p)
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    q = (p[0] + dx, p[1] + dy)
                    if 0 <= q[0] < COLS and 0 <= q[1] < h and q not in seen and \
                            classes[q[1]][q[0]] == WATER:
                        seen.add(q)
                        todo.append(q)
            if len(patch) < smallest:
                for px, py in patch:
                    around = [classes[py + dy][px + dx] for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                              if 0 <= px + dx < COLS and 0 <= py + dy < h and
                              classes[py + dy][px + dx] != WATER]
                    classes[py][px] = around[0] if around else LAND


def draw_rivers(classes, warp, rivers):
    def plot(x, y):
        xi, yi = int(math.floor(x)), int(math.floor(y))
        if 0 <= yi < len(classes) and 0 <= xi < COLS and classes[yi][xi] != WATER:
            classes[yi][xi] = RIVER

    for line in rivers:
        pts = [warp.to_screen(lon, lat) for lon, lat in line]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
            if steps > 400:
                continue
            for s in range(steps + 1):
                t = s / steps
                plot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)


# Hand-touch characters: the pixel class and the mountain height they set.
TOUCH = {"~": (WATER, 0), ".": (LAND, 0), "x": (ABROAD, 0), "r": (RIVER, 0),
         "^": (LAND, 1), "A": (LAND, 2), "%": (ABROAD, 1)}


def apply_touches(k, classes, mountain):
    """Hand touches (touchK.txt, if there is one): 46 rows of 80 pixels over
    the warped terrain; '~' water, '.' land, 'x' abroad, 'r' river, '^' and
    'A' land in the mountains (low, high), '%' abroad in the mountains, 'g'
    land where the warp drew abroad; a blank keeps what the warp drew."""
    path = os.path.join(HERE, f"touch{k}.txt")
    if not os.path.exists(path):
        return
    rows = [line.rstrip("\n") for line in open(path, encoding="utf-8") if not line.startswith("#")]
    assert len(rows) == 2 * MAP_ROWS, f"{path}: {len(rows)} rows"
    for y, line in enumerate(rows):
        for x, ch in enumerate(line[:COLS]):
            if ch == "g":
                if classes[y][x] == ABROAD:
                    classes[y][x] = LAND
            elif ch != " ":
                classes[y][x], mountain[y][x] = TOUCH[ch]


# ---- drawings by hand ------------------------------------------------------
#
# drawK.txt draws map K by hand in the screen's own coordinates, over the
# warp or (with "base") instead of it. A point is "column,row" (the centre of
# that cell; fractions allowed, a pixel is one column wide and half a row
# high) or "@N" for the marker of town N, optionally moved: "@N+1,-0.5".
#
#     base land                      every pixel land (no warp)
#     fill C P P P ...               the polygon through the points takes
#                                    class C (a touch character: ~ . x ^ A %)
#     river NAME thin|wide P P ...   a river through the points (a smooth
#        [passes N N ...]            curve), light blue and one pixel wide or
#                                    water two pixels wide; the towns named
#                                    after "passes" must lie beside it
#     lake NAME P P P ...            a lake: the polygon is water
#     coast NAME P P P ...           the same for the sea, where the rivers end
#     label N right|left|above right|above left|below right|below left
#                                    where town N's name goes (number beside
#                                    the symbol on the side given last)
#
# A river's "passes" towns are checked: the curve comes within PASSES_NEAR
# pixels of each one's marker, or the tool stops.

PASSES_NEAR = 2.6


def parse_point(word, marks):
    m = re.fullmatch(r"@(\d+)(?:([+-][\d.]+),([+-]?[\d.]+))?", word)
    if m:
        _, c, r = marks[int(m.group(1))]
        c, r = float(c), float(r)
        if m.group(2):
            c += float(m.group(2))
            r += float(m.group(3))
    else:
        c, r = (float(v) for v in word.split(","))
    return (c - 0.5, 2 * r - 1.0)  # pixel coordinates (x, y)


def catmull_rom(points, step=0.05):
    """Samples of the smooth curve through the points (ends held)."""
    if len(points) < 2:
        return list(points)
    pts = [points[0]] + list(points) + [points[-1]]
    out = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        n = max(1, int(math.hypot(p2[0] - p1[0], p2[1] - p1[1]) / step))
        for k in range(n):
            t = k / n
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * p1[d] + (-p0[d] + p2[d]) * t + (2 * p0[d] - 5 * p1[d] + 4 * p2[d] - p3[d]) * t2 +
                                    (-p0[d] + 3 * p1[d] - 3 * p2[d] + p3[d]) * t3) for d in range(2)))
    out.append(points[-1])
    return out


def fill_polygon(classes, mountain, points, cls, height):
    h = len(classes)
    for y in range(h):
        yc = y + 0.5
        xs = []
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 <= yc < y1) or (y1 <= yc < y0):
                xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for a, b in zip(xs[::2], xs[1::2]):
            for x in range(max(0, int(math.ceil(a - 0.5))), min(COLS, int(math.floor(b - 0.5)) + 1)):
                classes[y][x], mountain[y][x] = cls, height


class Drawing:
    def __init__(self, k, marks):
        self.base = None
        self.ops = []
        self.features = set()  # cells a river or lake runs through
        self.labels = {}  # town -> where its label goes
        self.k = k
        path = os.path.join(HERE, f"draw{k}.txt")
        self.present = os.path.exists(path)
        if not self.present:
            return
        for n, line in enumerate(open(path, encoding="utf-8"), 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            where = f"{path}:{n}"
            if words[0] == "base":
                self.base = TOUCH[{"land": ".", "abroad": "x", "water": "~"}[words[1]]]
            elif words[0] == "fill":
                self.ops.append(("fill", where, TOUCH[words[1]], [parse_point(w, marks) for w in words[2:]]))
            elif words[0] in ("lake", "coast"):
                self.ops.append(("fill", where, TOUCH["~"], [parse_point(w, marks) for w in words[2:]]))
            elif words[0] == "label":
                self.labels[int(words[1])] = " ".join(words[2:])
            elif words[0] == "river":
                name, width, rest = words[1], words[2], words[3:]
                passes = []
                if "passes" in rest:
                    i = rest.index("passes")
                    passes = [int(t) for t in rest[i + 1:]]
                    rest = rest[:i]
                self.ops.append(("river", where, (name, width, passes), [parse_point(w, marks) for w in rest]))
            else:
                raise SystemExit(f"{where}: unknown command {words[0]}")

    def apply(self, classes, mountain, marks):
        if self.base is not None:
            for row, hrow in zip(classes, mountain):
                for x in range(COLS):
                    row[x], hrow[x] = self.base
        for op, where, what, points in self.ops:
            if op == "fill":
                fill_polygon(classes, mountain, points, *what)
                if what[0] == WATER:
                    self.features |= {(x + 1, y // 2 + 1) for y, row in enumerate(classes)
                                      for x in range(COLS) if row[x] == WATER and inside(points, x + 0.5, y + 0.5)}
                continue
            name, width, passes = what
            samples = catmull_rom(points)
            for i, (x, y) in enumerate(samples):
                cells = [(x, y)]
                if width == "wide":
                    # Two pixels across the way the river runs.
                    a, b = samples[max(0, i - 4)], samples[min(len(samples) - 1, i + 4)]
                    across = (0.0, 0.5) if abs(b[0] - a[0]) >= abs(b[1] - a[1]) else (0.5, 0.0)
                    cells = [(x - across[0], y - across[1]), (x + across[0], y + across[1])]
                for px, py in cells:
                    xi, yi = int(math.floor(px)), int(math.floor(py))
                    if 0 <= xi < COLS and 0 <= yi < len(classes):
                        if width == "thin":
                            if classes[yi][xi] != WATER:
                                classes[yi][xi], mountain[yi][xi] = RIVER, 0
                        else:
                            classes[yi][xi], mountain[yi][xi] = WATER, 0
                        self.features.add((xi + 1, yi // 2 + 1))
            for t in passes:
                _, c, r = marks[t]
                mx, my = c - 0.5, 2 * r - 1.0
                near = min(math.hypot(x - mx, y - my) for x, y in samples)
                if near > PASSES_NEAR:
                    raise SystemExit(f"{where}: the river {name} passes town {t} {near:.1f} pixels away")
        if self.base is not None:
            # A map drawn wholly by hand has no stray pixel: none (but a
            # river's) stands alone among pixels of another kind.
            for y, row in enumerate(classes):
                for x, cls in enumerate(row):
                    around = [classes[y + dy][x + dx] for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                              if 0 <= x + dx < COLS and 0 <= y + dy < len(classes)]
                    if cls != RIVER and all(a != cls and a != RIVER for a in around):
                        raise SystemExit(f"draw{self.k}.txt: a stray pixel at column {x + 1}, row {y // 2 + 1}")


def inside(points, x, y):
    n = 0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (y0 <= y < y1) or (y1 <= y < y0):
            if x0 + (y - y0) * (x1 - x0) / (y1 - y0) < x:
                n += 1
    return n % 2 == 1


# Colours of a pixel class as foreground and as background.
FG = {WATER: 1, LAND: 2, ABROAD: 8, RIVER: 9}
BG = {WATER: 1, LAND: 2, ABROAD: 0, RIVER: None}


def cell_of(top, bottom, mtop, mbottom, y):
    """Character and attribute of a map cell from its two pixels. The land
    abroad shows only as whole shaded cells: half a cell of it beside land
    or water would be a flat grey bar, so there the other half fills the
    cell (a border moves by at most a pixel)."""
    if (top == ABROAD) != (bottom == ABROAD):
        if top == ABROAD:
            top, mtop = bottom, mbottom
        else:
            bottom, mbottom = top, mtop
    if top == bottom and top != RIVER:
        if mtop and mbottom:
            high = min(mtop, mbottom) == 2
            return ("▒" if high else "░", (BG[top] << 4) | 7)
        if top == ABROAD:
            return ("░", 0x08)
        return (" ", BG[top] << 4)
    if top == bottom:  # river in both halves
        return ("█", 0x09)
    if BG[bottom] is not None:
        return ("▀", (BG[bottom] << 4) | FG[top])
    return ("▄", (BG[top] << 4) | FG[bottom])


def ground(top, bottom):
    """The background a text over this cell stands on: as in cell_of, a cell
    only half abroad shows its other half."""
    if (top == ABROAD) != (bottom == ABROAD):
        top = bottom = bottom if top == ABROAD else top
    for c in (bottom, top):
        if BG[c] is not None:
            return BG[c]
    return 2


class Label:
    def __init__(self, town, cells, score, where=""):
        self.town = town
        self.where = where  # "right", "left", "above right", "below left", ...
        self.cells = cells  # [(column, row, character, kind)]: kind s, n, t or b (blank)
        self.score = score
        self.places = {(c, r) for c, r, _, _ in cells}
        # Two cells either side of each row's text stay free, so that no two
        # names read as one.
        self.pads = set()
        for r in {r for _, r, _, _ in cells}:
            cs = [c for c, rr, _, _ in cells if rr == r]
            self.pads |= {(min(cs) - 1, r), (min(cs) - 2, r), (max(cs) + 1, r), (max(cs) + 2, r)}


def label_candidates(town, name, c, r):
    num = str(town)
    n = len(num)
    out = []

    def text(col, row, s, kind):
        return [(col + i, row, ch, kind) for i, ch in enumerate(s)]

    sym = [(c, r, "■", "s")]
    right_num = text(c + 1, r, num, "n")
    left_num = text(c - n, r, num, "n")
    out.append((sym + right_num + [(c + n + 1, r, " ", "b")] + text(c + n + 2, r, name, "t"), 0, "right"))
    out.append((sym + left_num + [(c - n - 1, r, " ", "b")] + text(c - n - 1 - len(name), r, name, "t"), 1,
                "left"))
    for dr, cost, above in ((-1, 2, "above"), (1, 2, "below")):
        for num_cells, lo, hi, side in ((right_num, c, c + n, "right"), (left_num, c - n, c, "left")):
            span = hi - lo + 1
            starts = {lo, hi - len(name) + 1, lo + (span - len(name)) // 2}
            for s in sorted(starts):
                extra = 0.3 if num_cells is left_num else 0
                out.append((sym + num_cells + text(s, r + dr, name, "t"), cost + extra, f"{above} {side}"))
    labels = []
    for cells, score, where in out:
        if all(1 <= cc <= COLS and 1 <= rr <= MAP_ROWS for cc, rr, _, _ in cells):
            labels.append(Label(town, cells, score, where))
    return labels


def place_labels(towns_of_map, names, marks, features=frozenset(), hints=None):
    """A label for every town; a label that would hide a river or lake drawn
    by hand (`features`, cells) costs more, so names step aside for them. A
    hint (town -> "below left", ...) keeps only the labels placed so."""
    symbols = {(marks[t][1], marks[t][2]): t for t in towns_of_map}
    cands = {}
    for t in towns_of_map:
        _, c, r = marks[t]
        ok = []
        for lab in label_candidates(t, names[t], c, r):
            if any(p in symbols and symbols[p] != t for p in lab.places | lab.pads):
                continue
            if hints and t in hints and lab.where != hints[t]:
                continue
            lab.score += 1.5 * len((lab.places - {(c, r)}) & features) + 0.5 * len(lab.pads & features)
            ok.append(lab)
        ok.sort(key=lambda l: l.score)
        if not ok:
            raise SystemExit(f"town {t}: no room for its label")
        cands[t] = ok

    def clash(a, b):
        return bool(a.places & b.places) or bool(a.places & b.pads) or bool(b.places & a.pads)

    order = sorted(towns_of_map, key=lambda t: len(cands[t]))
    best = {"cost": None, "placed": None}
    placed = {}
    budget = [200000]

    def search(i, cost):
        budget[0] -= 1
        if budget[0] < 0:
            return
        if best["cost"] is not None and cost >= best["cost"]:
            return
        if i == len(order):
            best["cost"], best["placed"] = cost, dict(placed)
            return
        t = order[i]
        for lab in cands[t]:
            if all(not clash(lab, other) for other in placed.values()):
                placed[t] = lab
                search(i + 1, cost + lab.score)
                del placed[t]

    search(0, 0.0)
    if best["placed"] is None:
        raise SystemExit("no placement of all labels found")
    return best["placed"]


DIRS = {(0, -1): "N", (1, 0): "E", (0, 1): "S", (-1, 0): "W"}
DOT = "·"  # bus and ship lines
BUS_REACH = 9  # the longest bus line drawn, in cells as the crow flies
BUS_COLOUR, SHIP_COLOUR = 14, 15  # yellow, white
GLYPH = {
    frozenset("EW"): "─", frozenset("NS"): "│", frozenset("NE"): "└", frozenset("NW"): "┘",
    frozenset("SE"): "┌", frozenset("SW"): "┐", frozenset("NSE"): "├", frozenset("NSW"): "┤",
    frozenset("EWS"): "┬", frozenset("EWN"): "┴", frozenset("NESW"): "┼",
    frozenset("E"): "─", frozenset("W"): "─", frozenset("N"): "│", frozenset("S"): "│",
}


def cheapest_way(start, goal, steps, h, step_cost):
    """A* over the map's cells from `start` to `goal`; a state is a cell and
    the step that led to it, so a bend can cost. `step_cost(cur, d, step,
    nxt)` is what the step from `cur` (reached by `d`) onto `nxt` costs, or
    None where it may not go. Returns the way back (state -> state before)
    and the state the goal was reached in (None: no way)."""
    frontier = [(h(start), 0.0, start, None)]
    best = {(start, None): 0.0}
    came = {(start, None): None}
    while frontier:
        _, g, cur, d = heapq.heappop(frontier)
        if cur == goal:
            return came, (cur, d)
        if g > best.get((cur, d), 1e9):
            continue
        for step in steps:
            nxt = (cur[0] + step[0], cur[1] + step[1])
            if not (1 <= nxt[0] <= COLS and 1 <= nxt[1] <= MAP_ROWS):
                continue
            cost = step_cost(cur, d, step, nxt)
            if cost is None:
                continue
            key = (nxt, step)
            if g + cost < best.get(key, 1e9):
                best[key] = g + cost
                came[key] = (cur, d)
                heapq.heappush(frontier, (g + cost + h(nxt), g + cost, nxt, step))
    return came, None


def route_rails(edges, labels, marks, water_cells, river_cells=frozenset(), abroad_cells=frozenset()):
    blocked = set()
    text_pads = set()
    for lab in labels.values():
        blocked |= lab.places
        text_pads |= lab.pads
    links = {}  # (column, row) -> set of directions
    used = set()

    def add(cell, d):
        links.setdefault(cell, set()).add(d)

    for a, b in edges:
        start = (marks[a][1], marks[a][2])
        goal = (marks[b][1], marks[b][2])
        def step_cost(cur, d, step, nxt):
            if nxt in blocked and nxt != goal:
                return None
            c = 1.0
            if d is not None and d != step:
                c += 0.7
            if nxt in water_cells:
                c += 2.5
            elif nxt in abroad_cells:
                c += 2.5  # a rail line abroad would draw a black bar
            elif nxt in river_cells:
                c += 1.0  # cross a river, do not follow it
            if nxt in text_pads:
                c += 0.6
            if nxt in used:
                c += 0.4
            return c

        came, found = cheapest_way(start, goal, DIRS, lambda p: abs(p[0] - goal[0]) + abs(p[1] - goal[1]), step_cost)
        if found is None:
            print(f"no route for the railway {a}-{b}", file=sys.stderr)
            continue
        path = []
        key = found
        while key is not None:
            path.append(key[0])
            key = came[key]
        path.reverse()
        for p, q in zip(path, path[1:]):
            step = (q[0] - p[0], q[1] - p[1])
            back = (-step[0], -step[1])
            if p not in (start, goal):
                add(p, DIRS[step])
            if q not in (start, goal):
                add(q, DIRS[back])
        used.update(path[1:-1])
    return links


DIRS8 = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]


def route_dots(edges, labels, marks, cell_cost, avoid, rails, longest=None, keep_off=frozenset()):
    """Dotted lines (bus, ship) between markers, a cell at a time in any of
    eight directions and as straight as the way allows (a bend costs), never
    over a label's cell (symbol, number, name) or another marker, nor over a
    cell in `avoid`; `cell_cost(cell)` is what a step onto a cell costs beyond
    its length, and a cell another line holds costs more. A line keeps one
    cell away from every other town's marker. With `longest`, a line is drawn
    only where it runs nearly straight (at most three cells longer than the
    way as the crow flies, which is at most `longest` cells). Returns the
    cells, the edges that found no way and the edges left out."""
    blocked = set(avoid)
    pads = set()
    for lab in labels.values():
        blocked |= lab.places
        pads |= lab.pads
    near = {}
    for lab in labels.values():
        c, r = marks[lab.town][1], marks[lab.town][2]
        for dx, dy in DIRS8:
            near.setdefault((c + dx, r + dy), set()).add((c, r))
    dots, missing, left_out = {}, [], []
    for a, b in edges:
        start = (marks[a][1], marks[a][2])
        goal = (marks[b][1], marks[b][2])
        crow = max(abs(start[0] - goal[0]), abs(start[1] - goal[1]))
        if longest is not None and crow > longest:
            left_out.append((a, b))
            continue
        # Cells beside a marker belong to that town's lines only.
        fenced = {cell for cell, owners in near.items() if owners - {start, goal}}

        def step_cost(cur, d, step, nxt):
            if nxt != goal and (nxt in blocked or nxt in fenced):
                return None
            # A rail line is crossed straight, one cell at a time, and
            # not right beside a marker.
            if cur in rails and (step != d or nxt in rails or nxt == goal):
                return None
            if cur == start and nxt in rails:
                return None
            cost = 1.1 if step[0] and step[1] else 1.0
            if d is not None and d != step:
                cost += 0.7
            if nxt != goal:
                cost += cell_cost(nxt) + (0.8 if nxt in pads else 0) + (3.0 if nxt in dots else 0)
            return cost

        came, found = cheapest_way(start, goal, DIRS8, lambda p: max(abs(p[0] - goal[0]), abs(p[1] - goal[1])),
                                   step_cost)
        if found is None:
            missing.append((a, b))
            continue
        path = [goal]
        key = came[found]
        while key is not None:
            path.append(key[0])
            key = came[key]
        if longest is not None and len(path) - 1 > crow + 3:
            left_out.append((a, b))
            continue
        if len(set(path[1:-1]) & keep_off) > 1:  # it would run along a river
            left_out.append((a, b))
            continue
        # A cell between two vertical steps takes a colon, so that a line
        # up or down the screen is as dense as one across it.
        for before, cell, after in zip(path, path[1:], path[2:]):
            upright = before[0] == cell[0] == after[0]
            dots[cell] = ":" if upright and dots.get(cell, ":") == ":" else DOT
    return dots, missing, left_out


def palette_key(index):
    keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    return keys[index]


def make_map(k, marks, towns, coords, mask, germany, rivers):
    on_map = sorted(t for t in marks if marks[t][0] == k)
    lat0 = sum(coords[t][1] for t in on_map) / len(on_map)
    drawing = Drawing(k, marks)
    warp = Warp(k, on_map, coords, marks, lat0)
    if drawing.base is None:
        classes, mountain = terrain(warp, mask, germany)
        draw_rivers(classes, warp, rivers)
        apply_touches(k, classes, mountain)
    else:
        classes = [[LAND] * COLS for _ in range(2 * MAP_ROWS)]
        mountain = [[0] * COLS for _ in range(2 * MAP_ROWS)]
    drawing.apply(classes, mountain, marks)
    if os.path.exists(os.path.join(HERE, f"touch{k}.txt")):
        # Rivers touched in by hand count like drawn ones: the rails cross
        # them and the names keep off them.
        drawing.features |= {(x + 1, y // 2 + 1) for y, row in enumerate(classes)
                             for x in range(COLS) if row[x] == RIVER}

    grid = [[(" ", 0x07) for _ in range(COLS)] for _ in range(25)]
    grounds = {}
    water_cells = set()
    for r in range(1, MAP_ROWS + 1):
        for c in range(1, COLS + 1):
            top, bottom = classes[2 * r - 2][c - 1], classes[2 * r - 1][c - 1]
            mt, mb = mountain[2 * r - 2][c - 1], mountain[2 * r - 1][c - 1]
            grid[r - 1][c - 1] = cell_of(top, bottom, mt, mb, r + c)
            grounds[(c, r)] = ground(top, bottom)
            if top == WATER and bottom == WATER:
                water_cells.add((c, r))

    names = {t: towns[t]["name"] for t in on_map}
    labels = place_labels(on_map, names, marks, drawing.features, drawing.labels)

    stations = {t for t in on_map if towns[t]["train"]}
    edges = set()
    for a in stations:
        for b in towns[a]["train"]:
            if b in stations and b != a:
                edges.add((min(a, b), max(a, b)))
    edges = sorted(edges, key=lambda e: abs(marks[e[0]][1] - marks[e[1]][1]) +
                   abs(marks[e[0]][2] - marks[e[1]][2]))
    abroad_cells = {cell for cell, bg in grounds.items() if bg == 0}
    links = route_rails(edges, labels, marks, water_cells, drawing.features, abroad_cells)
    for (c, r), ds in links.items():
        bg = grounds[(c, r)]
        fg = 8 if bg == 0 else 0
        grid[r - 1][c - 1] = (GLYPH[frozenset(ds)], (bg << 4) | fg)

    # Ship lines keep to the water, bus lines to the land; both cross a rail
    # line only where they must, and neither runs over a label.
    def kind_edges(kind):
        out = set()
        for a in on_map:
            for b in towns[a][kind]:
                if b in on_map and b != a:
                    out.add((min(a, b), max(a, b)))
        return sorted(out, key=lambda e: max(abs(marks[e[0]][1] - marks[e[1]][1]),
                                             abs(marks[e[0]][2] - marks[e[1]][2])))

    wet = {cell for cell, bg in grounds.items() if bg == 1}
    # Every ferry line is drawn; of the bus lines, which join nearly every
    # town to its neighbours, only the short and straight ones (the others
    # would wind through the names; the atlas lists them all).
    ships, missing, _ = route_dots(kind_edges("ship"), labels, marks,
                                   lambda cell: (0.0 if cell in wet else 3.0) + (2.5 if cell in links else 0),
                                   avoid=set(), rails=set(links))
    near_ships = {(c + dx, r + dy) for c, r in ships for dx, dy in DIRS8} | set(ships)
    buses, more, skipped = route_dots(kind_edges("bus"), labels, marks,
                                      lambda cell: (4.0 if cell in wet or cell in abroad_cells else 0.0) +
                                      (2.5 if cell in links else 0) +
                                      (1.5 if cell in drawing.features else 0),
                                      avoid=near_ships, rails=set(links), longest=BUS_REACH,
                                      keep_off=drawing.features | wet if k == 8 else frozenset())
    for a, b in missing:
        print(f"karte{k}: no way for the ferry line {a}-{b}", file=sys.stderr)
    print(f"karte{k}: {len(kind_edges('ship'))} ferry lines, bus lines "
          f"{len(kind_edges('bus')) - len(skipped) - len(more)} of {len(kind_edges('bus'))}")
    for cells, colour in ((ships, SHIP_COLOUR), (buses, BUS_COLOUR)):
        for (c, r), glyph in cells.items():
            if (c, r) not in links:
                grid[r - 1][c - 1] = (glyph, (grounds[(c, r)] << 4) | colour)
    dotted = (set(ships) | set(buses)) - set(links)

    # A blank halo one cell either side of a label's text keeps the land's
    # half blocks from touching the letters (rails keep their cells).
    for lab in labels.values():
        for r in {r for _, r, _, _ in lab.cells}:
            cs = [c for c, rr, _, _ in lab.cells if rr == r]
            for c in (min(cs) - 1, max(cs) + 1):
                if 1 <= c <= COLS and (c, r) not in links and (c, r) not in dotted and \
                        (c, r) not in drawing.features:
                    grid[r - 1][c - 1] = (" ", grounds[(c, r)] << 4)
    for t, lab in labels.items():
        for c, r, ch, kind in lab.cells:
            bg = grounds[(c, r)]
            if kind == "s":
                grid[r - 1][c - 1] = (ch, 0x74)
            elif kind == "n":
                grid[r - 1][c - 1] = (ch, (bg << 4) | 14)
            elif kind == "b":
                grid[r - 1][c - 1] = (" ", bg << 4)
            else:
                grid[r - 1][c - 1] = (ch, (bg << 4) | 15)

    hills = any(m for row in mountain for m in row)
    legend(grid, k, hills)
    return grid, warp, edges, labels


def put(grid, c, r, s, attr):
    for i, ch in enumerate(s):
        grid[r - 1][c - 1 + i] = (ch, attr)


def legend(grid, k, hills=False):
    for r in (24, 25):
        for c in range(1, COLS + 1):
            grid[r - 1][c - 1] = (" ", 0x00)
    put(grid, 1, 24, "▀" * 80, 0x08)
    title = f" Karte {k}: {TITLES[k]} "
    put(grid, 1, 24, title, 0x1F)
    put(grid, 2, 24, f"Karte {k}:", 0x1E)
    hint = " K, dann 1-8: andere Karte "
    put(grid, 81 - len(hint), 24, hint, 0x07)
    put(grid, 81 - len(hint) + 1, 24, "K", 0x0F)
    put(grid, 81 - len(hint) + 9, 24, "1-8", 0x0F)
    # Water and rivers need no key; the lines, the land abroad and the
    # mountains do.
    items = [("■", 0x74, " Stadt  "), ("─", 0x20, " Bahn  "), (DOT, 0x20 | BUS_COLOUR, " Bus  "),
             (DOT, 0x10 | SHIP_COLOUR, " Schiff  "), ("░", 0x08, " Ausland  "), ("Ω", 0x7E, " Spieler")]
    if k in (4, 8):
        items.insert(5, ("▒", 0x27, " Alpen  "))
    elif hills:
        items.insert(5, ("░", 0x27, " Berge  "))
    c = 2
    for sym, attr, text in items:
        put(grid, c, 25, sym, attr)
        put(grid, c + 1, 25, text, 0x07)
        c += 1 + len(text)
    tail = "Taste: weiter"
    put(grid, 80 - len(tail), 25, tail, 0x0E)


def write_source(k, grid):
    lines = [f"# Regional map {k}: generated by screens/geo/makemaps.py from real coast,",
             "# border and river lines warped so that every town lies under its marker;",
             "# edit the tool, not this file. Rails join only towns with a station."]
    write_grid(os.path.join(ROOT, "screens", "src", f"karte{k}.scr"), lines, grid)


def write_grid(path, comment, grid, after=()):
    attrs = sorted({a for row in grid for _, a in row})
    keys = {a: palette_key(i) for i, a in enumerate(attrs)}
    out = list(comment)
    for a in attrs:
        out.append(f"colour {keys[a]} {a:02X}")
    out.append(f"default {keys[grid[0][0][1]]}")
    out.append("picture")
    for row in grid:
        out.append("".join(ch for ch, _ in row).rstrip())
    out.append("colours")
    for row in grid:
        out.append("".join(keys[a] for _, a in row))
    out.append("end")
    out.extend(after)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


# ---- the overview on atlas0 ---------------------------------------------

# Region colours of the overview, map 1 to 8 (0-7 keep both half blocks).
REGION = {1: 3, 2: 6, 3: 5, 4: 4, 5: 11, 6: 7, 7: 14, 8: 2}


def make_overview(marks, coords, mask, germany):
    """atlas0: the eight regions on one map of Germany beside their list.

    A plain projection (no warp); each German pixel takes the colour of the
    region whose nearest town it is nearest to."""
    grid = [[(" ", 0x03) for _ in range(COLS)] for _ in range(25)]
    west, east, south, north = 5.7, 15.2, 47.2, 55.1
    top, rows = 4, 22  # rows 4-25, 44 pixels: as tall as the screen allows under the header
    k = math.cos(math.radians(51.2))
    scale = (2 * rows) / (north - south)
    width = int(round((east - west) * k * scale))
    left = COLS - width  # 0-based pixel column of the map's west edge
    towns = [(coords[t][0] * k, coords[t][1], marks[t][0]) for t in coords]
    px = []
    for y in range(2 * rows):
        row = []
        lat = north - (y + 0.5) / scale
        for x in range(width):
            lon = west + (x + 0.5) / scale / k
            if not mask.land(lon, lat):
                row.append(1)
            elif not germany.inside(lon, lat):
                row.append(0)
            else:
                near = min(towns, key=lambda t: (t[0] - lon * k) ** 2 + (t[1] - lat) ** 2)
                row.append(REGION[near[2]])
        px.append(row)
    sums = {}
    for y in range(2 * rows):
        for x in range(width):
            for m, c in REGION.items():
                if px[y][x] == c:
                    sx, sy, n = sums.get(m, (0, 0, 0))
                    sums[m] = (sx + x, sy + y, n + 1)
    for r in range(rows):
        for x in range(width):
            t, b = px[2 * r][x], px[2 * r + 1][x]
            if t == b:
                cell = (" ", t << 4) if t < 8 else ("█", t)
            elif b < 8:
                cell = ("▀", (b << 4) | t)
            elif t < 8:
                cell = ("▄", (t << 4) | b)
            else:
                cell = ("▀", ((b & 7) << 4) | t)
            grid[top - 1 + r][left + x] = cell
    # Every region's number the same way: white in a black badge at the
    # region's centre (the light regions could not take it on their colour).
    for m, (sx, sy, n) in sums.items():
        c = left + sx // n + 1
        r = top + (sy // n) // 2
        grid[r - 1][c - 1] = (str(m), 0x0F)
    # The list beside the map; the header is the generator's (see below).
    for r in range(1, 4):
        put(grid, 1, r, " " * COLS, 0x03)
    ranges = {m: (min(t for t in marks if marks[t][0] == m), max(t for t in marks if marks[t][0] == m))
              for m in range(1, 9)}
    for m in range(1, 9):
        r = 3 + 2 * m
        colour = REGION[m]
        put(grid, 1, r, "██", colour)
        put(grid, 4, r, f"Karte {m}", 0x0E)
        put(grid, 12, r, TITLES[m], 0x0F)
        lo, hi = ranges[m]
        put(grid, 12, r + 1, f"Städte {lo} bis {hi}", 0x03)
    put(grid, 2, 22, "Im Spiel: 1-8 zeigt eine Karte,", 0x03)
    put(grid, 2, 23, "Umschalt+1 bis 8 eine Atlasseite.", 0x03)
    put(grid, 2, 25, "─ Taste drücken ─", 0x0E)
    lines = ["# Atlas overview: the eight regions on one map of Germany (real coast and",
             "# border, plain projection) beside their list. Generated by",
             "# screens/geo/makemaps.py: edit the tool, not this file."]
    write_grid(os.path.join(ROOT, "screens", "src", "atlas0.scr"), lines, grid,
               ["header 79 Atlas | Die acht Regionen und ihre Städte"])


def main():
    marks = read_marks()
    towns = read_towns()
    coords = read_coordinates()
    mask = LandMask()
    germany = Region(read_lines("germany.txt"))
    rivers = read_lines("rivers.txt")
    only = [int(a) for a in sys.argv[1:]] or range(0, 9)
    if 0 in only:
        make_overview(marks, coords, mask, germany)
    for k in (k for k in only if k > 0):
        grid, warp, edges, labels = make_map(k, marks, towns, coords, mask, germany, rivers)
        write_source(k, grid)
        print(f"karte{k}: {len(edges)} railway lines, left out of the warp: {warp.dropped}")


if __name__ == "__main__":
    main()
