#!/usr/bin/env python3
"""Reference computation of the user-gamma curves, written from their
formulas alone, for the gamma model tests.

Usage: gamma_reference.py REQUEST.json
The request holds {"cases": [...]}; the answer, on standard output, holds
{"results": [...]} with one result per case, in order. Case kinds:

  {"op": "curve", "type": "power"|"log"|"marvix", "dRange", "white", "black",
   "gray", "base", "grayTarget" (optional, Marvix), "xs": [...]}
      -> {"valid", "derivedA", "derivedB", "offset", "gray", "values": [...]}
  {"op": "wex", "type", "dRange", "white", "gray", "black" (percent),
   "initialGain", "base", "smoothing"}
      -> {"points": [[x, y], ...], "levels": [...65536 ints],
          "knots": [[x, y], ...]}
  {"op": "table", "points": [[x, y], ...]} -> {"levels": [...]}
  {"op": "presets", "names": [...]} -> {"knots": {name: [[x, y], ...]}}

Scalar algorithms use Python floats and the math module (the C library's
functions); the tables use numpy.
"""

import json
import math
import sys

import numpy as np

TOL = 1e-6
EPS = 2.220446049250313e-16

GRID = [
    -8.0, -6.392694, -4.56621, -3.652968, -2.739726, -1.826484, -1.369863, -0.913242, -0.456621,
    0.0, 0.456621, 0.913242, 1.369863, 1.826484, 2.283105, 2.739726, 3.196347, 3.652968,
    4.109589, 4.56621, 5.479452, 6.392694, 7.305936, 8.219178, 9.13242, 10.045662, 10.958904,
    12.785388, 14.611872, 16.438356, 18.26484, 20.091324, 21.917808, 23.744292, 25.570776, 29.223744,
    32.876712, 36.52968, 40.182648, 43.835616, 47.488584, 51.141553, 54.794521, 58.447489, 62.100457,
    65.753425, 69.406393, 73.059361, 76.712329, 80.365297, 84.018265, 87.671233, 94.977169, 102.283105,
    109.589041, 116.894977, 124.200913, 131.506849, 138.812785, 146.118721, 160.730594, 175.342466, 233.789954,
    292.237443, 350.684932, 409.13242, 420.005708, 450.0, 500.0, 550.0, 600.0, 700.0,
    935.145548,
]

TOE = [(-8.0, -25.826484), (-6.392694, -21.004566), (-4.56621, -15.525114), (-3.652968, -12.785388),
       (-2.739726, -10.0742), (-1.826484, -7.734018), (-1.169863, -5.734817), (-0.813242, -4.123401),
       (-0.456621, -2.283105)]

FLOAT_MAX = 3.4028234663852886e38


def c_pow(a, b):
    """pow() with the C library's answers where Python raises."""
    try:
        return math.pow(a, b)
    except (ValueError, OverflowError, ZeroDivisionError):
        with np.errstate(all="ignore"):
            return float(np.power(np.float64(a), np.float64(b)))


def c_log10(a):
    if a > 0:
        return math.log10(a)
    return -math.inf if a == 0 else math.nan


def c_div(a, b):
    if b != 0:
        return a / b
    if a == 0 or math.isnan(a):
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


# ---- curves (fractions)

class Power:
    def __init__(s, D, W, black, gray, base):
        s.D, s.W, s.b, s.g, s.base = D, W, black, gray, base
        s.k = s.p = s.offset = 0.0
        s.valid = False
        s.update()

    def update(s):
        (bx, by), (gx, gy) = s.b, s.g
        if gy - by == 0:
            s.valid = False
            return
        p = c_div(c_log10(c_div(s.W - by, gy - by)), c_log10(c_div(s.D, gx - bx)))
        k = c_div(gy - by, c_pow(c_div(gx - bx, s.base), p))
        off = by if bx == 0 else by - k * c_pow(bx / s.base, p)
        if not all(math.isfinite(v) for v in (p, k, off)):
            s.valid = False
            return
        s.k, s.p, s.offset, s.valid = k, p, off, True

    def value(s, x):
        return c_pow(x / s.base, s.p) * s.k + s.offset

    def coefficient(s):
        return s.p


class Log:
    def __init__(s, D, W, black, gray, base):
        s.D, s.W, s.b, s.g, s.base = D, W, black, gray, base
        s.k = s.q = s.offset = 0.0
        s.valid = s.solve()

    def solve(s):
        by, gy, gx = s.b[1], s.g[1], s.g[0]
        e = (gy - by) / (s.W - by)
        a = s.D / s.base
        g = gx / s.base
        # The curve meets gray and white only when the power side rises
        # faster than the line at m = 0; otherwise m = 0 is the only root.
        if not e * a > g:
            return False
        lo, hi = 0.0, FLOAT_MAX
        for _ in range(200):
            mid = (hi - lo) * 0.5 + lo
            if abs(mid - 0) <= TOL:
                return False
            o = c_pow(a * mid + 1, e)
            l = g * mid + 1
            if abs(l - o) <= TOL:
                L = math.log10(l)
                s.k = (gy - by) / L
                s.q = 1 / mid
                s.offset = (gy - by) * math.log10(mid) / L + by
                return True
            if l > o:
                hi = mid
            else:
                lo = mid
        return False

    def value(s, x):
        return c_log10(x / s.base + s.q) * s.k + s.offset

    def coefficient(s):
        return 0.0


class Marvix:
    def __init__(s, D, W, black, gray, base):
        s.D, s.W, s.b, s.g, s.base = D, W, black, list(gray), base
        s.c = 0.0
        s.K = 0.0

    def scale_for(s, c):
        return s.W * c_pow(s.base, 0.45 / ((0.45 / c - 1) / s.base + 1))

    def value_with(s, x, c, K):
        X = x / s.base
        return K * c_pow(X / s.D, 0.45 / ((0.45 / c - 1) / s.D * X + 1))

    def value(s, x):
        return s.value_with(x, s.c, s.K)

    def set_coefficient(s, c):
        s.c = c
        s.K = s.scale_for(c)
        s.g[1] = s.value(s.g[0])
        return s.g[1]

    def solve_coefficient(s, gx, current, target):
        A_of = lambda c: s.value_with(gx, c, s.scale_for(c))
        if abs(target - current) <= 1e-6:
            direction = 0
        elif target - current > 1e-6:
            direction = 1
        else:
            direction = -1
        y01, y45 = A_of(0.01), A_of(0.45)
        best_out = s.W if direction == 1 else 0.0
        best_c = s.c
        step = 0.0005
        while step >= 1e-5:
            count = int(math.floor(0.44 / step + 0.5)) + 1
            pass_out, pass_c = best_out, best_c
            abandoned = False
            prev = None
            for j in range(count):
                c = 0.01 + j * step
                A = A_of(c)
                if prev is not None and abs(A - prev) > 0.95 and prev < current < A and \
                        (abs(current - prev) > 0.95 or abs(current - A) > 0.95):
                    abandoned = True
                    break
                if direction == 1:
                    if A > target + EPS and A < pass_out:
                        pass_out, pass_c = A, c
                elif A < target - EPS and A > pass_out:
                    pass_out, pass_c = A, c
                prev = A
            if not abandoned:
                best_out, best_c = pass_out, pass_c
            step /= 10
        if direction == 1:
            if abs(current - y01) <= EPS:
                return s.c
            if target - y01 > EPS:
                return 0.01
            return best_c
        if abs(current - y45) <= EPS:
            return s.c
        if y45 - target > EPS:
            return 0.45
        return best_c

    def update(s):
        v = s.value(s.g[0])
        c = s.c
        if v != s.g[1]:
            c = s.solve_coefficient(s.g[0], v, s.g[1])
        s.set_coefficient(c)

    def coefficient(s):
        return s.c


def make_curve(kind, D, W, black, gray, base):
    if kind == "power":
        return Power(D, W, (0.0, black), (0.2, gray), base)
    if kind == "log":
        return Log(D, W, (0.0, black), (0.2, gray), base)
    curve = Marvix(D, W, (0.0, black), (0.2, gray), base)
    curve.set_coefficient(0.1)
    return curve


# ---- point lists

def line_at(p, q, x):
    if p[0] == q[0]:
        return 0.0
    return (x - p[0]) * (q[1] - p[1]) / (q[0] - p[0]) + p[1]


def interpolate(pts, x, cursor, tol=TOL):
    """Returns (y, cursor)."""
    n = len(pts)
    if n < 2:
        return 0.0, cursor
    first = n - 2
    if x < pts[0][0]:
        first = 0
    elif x < pts[-1][0]:
        for i in range(max(cursor, 0), n):
            if abs(pts[i][0] - x) <= tol:
                return pts[i][1], cursor
            if pts[i][0] - x > tol:
                first = 0 if i == 0 else i - 1
                break
    p, q = pts[first], pts[first + 1]
    if p[0] == q[0]:
        return 0.0, first
    return line_at(p, q, x), first


def nearest_index(x, pts, tol=TOL):
    n = len(pts)
    if n < 2:
        return 0
    if x > pts[-1][0]:
        return n - 1
    lo, hi = 0, n - 1
    while lo < hi - 1:
        mid = (lo + hi) // 2
        if abs(x - pts[mid][0]) <= tol:
            return mid
        if x < pts[mid][0]:
            hi = mid
        else:
            lo = mid
    if hi == lo + 1:
        return lo if abs(x - pts[lo][0]) <= abs(pts[hi][0] - x) else hi
    return 0


def resample(pts, tol=TOL):
    out = []
    i = k = 0
    while i < len(pts) - 1 and k < len(GRID):
        p, q, d = pts[i], pts[i + 1], GRID[k]
        if abs(p[0] - d) <= tol:
            out.append(p)
            k += 1
        elif d > p[0]:
            if abs(q[0] - d) <= tol:
                out.append(q)
                i += 1
                k += 1
            elif q[0] > d:
                out.append((d, ((d - p[0]) * q[1] + (q[0] - d) * p[1]) / (q[0] - p[0])))
                k += 1
            else:
                i += 1
        else:
            i += 1
    return out


def bezier_samples(ctrl, n, min_step):
    w = [list(p) for p in ctrl]
    out = []
    t = 0.0
    for _ in range(n):
        if not out or w[0][0] - out[-1][0] > min_step:
            out.append((w[0][0], w[0][1]))
        t += 1.0 / n
        for level in (3, 2, 1):
            for j in range(level):
                w[j][0] = (1 - t) * w[j][0] + t * w[j + 1][0]
                w[j][1] = (1 - t) * w[j][1] + t * w[j + 1][1]
    return out


def round_half_away(v):
    whole = np.trunc(v)
    frac = v - whole
    return whole + np.where(np.abs(frac) >= 0.5, np.sign(v), 0.0)


def table_levels(pts, bits=16, in_low=512, out_low=0, in_high=5472, out_high=65535, tol=TOL):
    """The 2^bits output levels (integers) of the code-range table."""
    N = 1 << bits
    top = (N - in_low) * 100 / (in_high - in_low)
    bottom = -in_low * 100 / (in_high - in_low)
    src = [p for p in pts if math.isfinite(p[0]) and math.isfinite(p[1])]
    if src and src[-1][0] > top:
        work = [p for p in src if 0 <= p[0] <= top and p[1] >= 0]
        if work and work[-1][0] < top:
            last = work[-1]
            nxt = next((p for p in src if p[0] > last[0]), None)
            work.append((top, line_at(last, nxt, top) if nxt else line_at((0.0, 0.0), last, top)))
    else:
        work = list(src)
    if len(work) < 2:
        return None
    if work[0][0] > bottom:
        work.insert(0, (bottom, line_at(work[0], work[1], bottom)))
    if work[-1][0] < top:
        work.append((top, line_at(work[-2], work[-1], top)))
    xp = np.array([p[0] for p in work])
    yp = np.array([p[1] for p in work])
    first = xp[0]
    span = xp[-1] - first
    x = first + np.arange(N, dtype=np.float64) * span / N
    # Segment: the last point at or below x + tol starts it; a point within
    # tol of x gives its own output.
    right = np.searchsorted(xp, x + tol, side="right")
    near = right - 1
    snapped = (near >= 0) & (np.abs(xp[np.clip(near, 0, None)] - x) <= tol)
    start = np.clip(right - 1, 0, len(xp) - 2)
    p0x, p0y, p1x, p1y = xp[start], yp[start], xp[start + 1], yp[start + 1]
    with np.errstate(all="ignore"):
        y = np.where(p0x == p1x, 0.0, (x - p0x) * (p1y - p0y) / (p1x - p0x) + p0y)
    y = np.where(snapped, yp[np.clip(near, 0, None)], y)
    scale = (out_high - out_low) / 100
    return round_half_away(scale * y + out_low).astype(np.int64)


# ---- the parametric gamma's point list (percent)

def wex_points(curve, g, smoothing):
    samples = [(0.0, 100 * curve.value(0.0))]
    low = math.log2(0.28125)
    step = (math.log2(1000.0) - low) / 400
    for i in range(400):
        x = math.pow(2.0, step * i + low)
        samples.append((x, 100 * curve.value(x / 100)))
    samples.append((1000.0, 100 * curve.value(10.0)))

    crossing = -1.0
    lo, hi = 0.0, 1000.0
    for _ in range(200):
        mid = (hi - lo) * 0.5 + lo
        if abs(mid) <= TOL:
            break
        h = curve.value(mid / 100)
        if abs(g * mid - 100 * h) <= TOL:
            crossing = mid
            break
        if g * mid <= 100 * h:
            lo = mid
        else:
            hi = mid
    crossed = crossing >= 0

    out = [(x, y / curve.base) for x, y in TOE]
    if crossed:
        past = False
        for x, y in samples:
            if not past and x < crossing:
                out.append((x, g * x))
                continue
            if not past:
                past = True
                if x > crossing:
                    out.append((crossing, g * crossing))
            out.append((x, y))
    else:
        out.extend(samples)

    m = len(out) - 9
    if smoothing != 0 and crossed and m >= 2:
        r = {1: 0.25, 3: 0.5}.get(smoothing, 0.333)
        s = (100 * curve.D + 8) / 459 / (135 / 221)
        K = math.sqrt(g * g + 1) * s * r
        P = out[9:]
        i3 = nearest_index((K * 0.25 + 1) * crossing, P)
        p3 = P[i3]
        pred = out[9 + i3 - 1]
        p2x = min((K * 0.25 * 0.25 + 1) * crossing, P[m - 2][0])
        p2 = (p2x, line_at(pred, p3, p2x))
        p0 = ((1 - r) * crossing, g * (1 - r) * crossing)
        p1 = ((1 - 0.25 * r) * crossing, g * (1 - 0.25 * r) * crossing)
        w = nearest_index(p0[0], P)
        a = nearest_index(p3[0], P)
        if w < a + 1:
            bz = bezier_samples([p0, p1, p2, p3], 10 * (a - w + 1), 1e-6)
            cursor = 0
            for j in range(w, a + 1):
                y, cursor = interpolate(bz, P[j][0], cursor)
                if abs(y) > 1e-4:
                    out[9 + j] = (P[j][0], y)

    black = 100 * curve.b[1]
    if black > TOL and g > 0:
        shift = black / g
        out = [(x - shift, y) for x, y in out]
        y1000, cur = interpolate(out, 1000.0, 0)
        if abs(out[cur][0] - 1000.0) <= EPS:
            pass
        elif out[cur][0] > 1000.0:
            out[cur] = (1000.0, y1000)
        else:
            out.append((1000.0, y1000))
        y8, _ = interpolate(out, -8.0, 0)
        f = next((i for i, p in enumerate(out) if p[0] > -8.0), len(out))
        if f > 0 and abs(out[f - 1][0] + 8.0) <= EPS:
            out = out[f - 1:]
        else:
            out = [(-8.0, y8)] + out[f:]
        ys, _ = interpolate(out, 0.28125, 0)
        b = next((i for i, p in enumerate(out) if p[0] > 0.28125), len(out))
        if b == 0 or abs(out[b - 1][0] - 0.28125) > EPS:
            out.insert(b, (0.28125, ys))
    return out


def merged_for_table(points):
    grid = resample(points)
    tagged = [(p, False) for p in points] + [(p, True) for p in grid]
    tagged.sort(key=lambda t: t[0][0])  # stable
    merged = []
    i = 0
    while i < len(tagged):
        end = i
        while end < len(tagged) and tagged[end][0][0] == tagged[i][0][0]:
            end += 1
        grid_in_run = any(t[1] for t in tagged[i:end])
        merged.extend(t[0] for t in tagged[i:end] if t[1] or not grid_in_run)
        i = end
    return merged


def knots_for_engine(points):
    bottom, top = -10.32258064516129, 1310.9475806451612
    kept = resample(points)[::3]
    if len(kept) >= 2:
        if kept[0][0] > bottom:
            kept.insert(0, (bottom, line_at(kept[0], kept[1], bottom)))
        if kept[-1][0] < top:
            kept.append((top, line_at(kept[-2], kept[-1], top)))
    return [(x / top, y / 109.4749) for x, y in kept]


# ---- presets

INPUTS = np.array([
    -0.103225806, -0.081339389, -0.059452972, -0.037566555, 0.0, 0.006206279, 0.013804531, 0.02574968,
    0.043421617, 0.0695659, 0.108244372, 0.165466221, 0.25012158, 0.375362725, 0.560647444, 0.83476205,
    1.240293697, 1.84024683, 2.727831718, 4.040945843, 5.98359801, 8.857603681, 13.10947581])

FAMILY = ["", "QD3250G36", "QD4600G30", "QD3259G40", "QD4609G33", "QD8000G36", "QD8000G30", "QD8009G40",
          "QD8009G33"]
ROWS = {1: (0.027707, 3.25, 0.45, 0.1, 1.0), 2: (0.019904, 4.6, 0.45, 0.1, 1.0),
        3: (0.0325, 3.25, 0.45, 0.1, 1.09), 4: (0.0234, 4.6, 0.45, 0.1, 1.09),
        5: (0.028, 8.0, 0.385, 0.024, 1.0), 6: (0.024469, 8.0, 0.39, 0.045, 1.0),
        7: (0.034419, 8.0, 0.38, 0.025, 1.09), 8: (0.024, 8.0, 0.405, 0.042, 1.09)}


def preset_outputs(name):
    x = INPUTS
    p = name.endswith("3P")
    with np.errstate(all="ignore"):
        if name.startswith("R709(800)"):
            u = x + 1 / 150 if p else x
            return np.where(u < 0.018, 4.5 * u,
                            np.where(u <= 0.379, 1.099 * np.power(u, 0.45) - 0.099,
                                     1.09 * np.power(0.125 * u, 0.45 / (3.6207548112139576 * u + 1))))
        if name.startswith("SMPTE240M"):
            u = x + 0.0075 if p else x
            return np.where(u < 0.0228, 4 * u, 1.1115 * np.power(u, 0.45) - 0.1115)
        if name.startswith("INITIAL5"):
            u = x + 0.0060759493670886075 if p else x
            return np.where(u <= 0.0282471063026786, 4.9375 * u,
                            np.power((u + 0.984464091496091 - 1) / 0.984464091496091, 0.45))
        if name.startswith("QD"):
            key = name[:9]
            index = FAMILY.index(key) if key in FAMILY else 0
            toe, D, e0, e1, white = ROWS[index if index > 0 else 1]
            u = x + 1 / 150 if p else x
            return np.where(u < toe, 4.5 * u, white * np.power(u / D, e0 / ((e0 / e1 - 1) / D * u + 1)))
        if name.startswith("Q-LOG "):
            return np.where(x < 0, 5 * x + 0.0300012228518893, 0.432699 * np.log10(x + 0.037584) + 0.616596 + 0.03)
        if name.startswith("Q-LOG2"):
            return np.where(x < 0, 3.53881278538813 * x + 0.0300012228518893,
                            0.432699 * np.log10(x * 155 / 219 + 0.037584) + 0.616596 + 0.03)
        if name.startswith("Q-LOG3"):
            d = 0.9 * x
            E = np.where(d >= 0.01125, 420 + 261.5 * np.log10((d + 0.01) / 0.19), 95 + d * 76.21029469289999 / 0.01125)
            return (E / 1023 * 1023 - 64) / 876
        u = x + 1 / 150 if p else x
        return np.where(u < 0.018, 4.5 * u, 1.099 * np.power(u, 0.45) - 0.099)


# ---- requests

def run_curve(case):
    curve = make_curve(case["type"], case["dRange"], case["white"], case["black"], case["gray"], case["base"])
    if "grayTarget" in case:
        curve.g[1] = case["grayTarget"]
        curve.update()
    if case["type"] == "power":
        a, b, off, valid = curve.k, curve.p, curve.offset, curve.valid
    elif case["type"] == "log":
        a, b, off, valid = curve.k, curve.q, curve.offset, curve.valid
    else:
        a, b, off, valid = curve.c, curve.K, 0.0, curve.c > 0
    return {"valid": valid, "derivedA": a, "derivedB": b, "offset": off, "gray": curve.g[1],
            "values": [curve.value(x) for x in case["xs"]]}


def run_wex(case):
    curve = make_curve(case["type"], case["dRange"] / 100, case["white"] / 100, case["black"] / 100,
                       case["gray"] / 100, case["base"])
    points = wex_points(curve, case["initialGain"], case["smoothing"])
    levels = table_levels(merged_for_table(points))
    return {"points": points, "levels": [] if levels is None else levels.tolist(),
            "knots": knots_for_engine(points)}


def run_table(case):
    levels = table_levels([tuple(p) for p in case["points"]])
    return {"levels": [] if levels is None else levels.tolist()}


def run_presets(case):
    return {"knots": {name: [[float(x), float(t)] for x, t in zip(INPUTS / 13.10947581, preset_outputs(name) / 1.094749)]
                      for name in case["names"]}}


def finite_or_none(value):
    """JSON has no NaN or infinity: such numbers travel as null."""
    if isinstance(value, float):
        return value if math.isfinite(value) else None
    if isinstance(value, dict):
        return {k: finite_or_none(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [finite_or_none(v) for v in value]
    return value


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        request = json.load(f)
    handlers = {"curve": run_curve, "wex": run_wex, "table": run_table, "presets": run_presets}
    results = [handlers[case["op"]](case) for case in request["cases"]]
    json.dump(finite_or_none({"results": results}), sys.stdout, allow_nan=False)


if __name__ == "__main__":
    main()
