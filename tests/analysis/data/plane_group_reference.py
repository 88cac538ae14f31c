#!/usr/bin/python3
"""Reference residuals of a reflection set, computed independently with numpy:

  plane_group_set.txt        the set: "h k amplitude phase" per line (Friedel
                             pairs, |h|, |k| <= 7 on a 128 store)
  plane_group_residuals.txt  "amplitude SETTING VALUE" for settings 2 to 22
                             (square metric for 2 to 17, hexagonal for 18 to 22)
                             and "phase SETTING X Y VALUE" (radians) at sampled
                             origins of the winning orientation's map, with
                             "best SETTING SWAPPED X Y DEGREES"

Run from this folder: python3 plane_group_reference.py
"""
import numpy as np

N = 128
SYMBOLS = ["p1", "p2", "pm", "p11m", "p1g1", "p11g", "c1m1", "c11m", "p2mm", "p2mg", "p2gm", "p2gg", "c2mm",
           "p4", "p4mm", "p4mg", "p4gm", "p3", "p3m1", "p31m", "p6", "p6mm"]


def odd(i):
    return i % 2 != 0


def dedupe(c):
    out = []
    for i, m in enumerate(c):
        if not any(o[:2] == m[:2] for o in c[i + 1:]):
            out.append(m)
    return out


def star(h, k, codes):
    pts = [(h, k), (k, -h - k), (-h - k, h), (-h, -k), (-k, h + k), (h + k, -h)]
    return [(a, b, c) for (a, b), c in zip(pts, codes)]


def classes(s, h, k):
    if h == 0 and k == 0:
        return [(0, 0, 1)]
    absent = False
    if s == "p1":
        c = [(h, k, 1), (-h, -k, -1)]
    elif s == "p2":
        c = [(h, k, 3), (-h, -k, 3)]
    elif s in ("pm", "c1m1"):
        c = ([(h, 0, 3), (-h, 0, 3)] if k == 0 else [(0, k, 1), (0, -k, -1)] if h == 0 else
             [(h, k, 1), (-h, -k, -1), (-h, k, 1), (h, -k, -1)])
        absent = s == "c1m1" and odd(h + k)
    elif s in ("p11m", "c11m"):
        c = ([(0, k, 3), (0, -k, 3)] if h == 0 else [(h, 0, 1), (-h, 0, -1)] if k == 0 else
             [(h, k, 1), (-h, -k, -1), (h, -k, 1), (-h, k, -1)])
        absent = s == "c11m" and odd(h + k)
    elif s == "p1g1":
        c = ([(0, k, 1), (0, -k, -1)] if h == 0 else [(h, 0, 3), (-h, 0, 3)] if k == 0 else
             [(h, k, 1), (-h, -k, -1), (-h, k, 200 if odd(k) else 1), (h, -k, 300 if odd(k) else -1)])
        absent = h == 0 and odd(k)
    elif s == "p11g":
        c = ([(h, 0, 1), (-h, 0, -1)] if k == 0 else [(0, k, 3), (0, -k, 3)] if h == 0 else
             [(h, k, 1), (-h, -k, -1), (h, -k, 200 if odd(h) else 1), (-h, k, 300 if odd(h) else -1)])
        absent = k == 0 and odd(h)
    elif s in ("p2mm", "c2mm"):
        c = [(h, k, 3), (-h, -k, 3)] + ([] if h == 0 or k == 0 else [(-h, k, 3), (h, -k, 3)])
        absent = s == "c2mm" and odd(h + k)
    elif s == "p2mg":
        q = 1000 if odd(h) else 3
        c = [(h, k, 3), (-h, -k, 3)] + ([] if h == 0 or k == 0 else [(h, -k, q), (-h, k, q)])
        absent = k == 0 and odd(h)
    elif s == "p2gm":
        q = 1000 if odd(k) else 3
        c = [(h, k, 3), (-h, -k, 3)] + ([] if h == 0 or k == 0 else [(-h, k, q), (h, -k, q)])
        absent = h == 0 and odd(k)
    elif s == "p2gg":
        q = 1000 if odd(h + k) else 3
        c = [(h, k, 3), (-h, -k, 3)] + ([] if h == 0 or k == 0 else [(h, -k, q), (-h, k, q)])
        absent = (k == 0 and odd(h)) or (h == 0 and odd(k))
    elif s == "p4":
        c = [(h, k, 3), (-k, h, 3), (-h, -k, 3), (k, -h, 3)]
    elif s == "p4mm":
        c = dedupe([(a, b, 3) for a, b in [(h, k), (-h, -k), (-h, k), (h, -k), (k, h), (-k, -h), (-k, h), (k, -h)]])
    elif s in ("p4mg", "p4gm"):
        q = 1000 if odd(h + k) else 3
        c = [(h, k, 3), (k, h, q), (-k, h, 3), (-h, k, q), (-h, -k, 3), (-k, -h, q), (k, -h, 3), (h, -k, q)]
        absent = (h == 0 or k == 0) and odd(h + k)
        c = dedupe([(a, b, 0 if absent else q_) for a, b, q_ in c])
    elif s == "p3":
        c = star(h, k, [1, 1, 1, -1, -1, -1])
    elif s == "p6":
        c = star(h, k, [3] * 6)
    else:
        base = star(h, k, [3] * 6 if s == "p6mm" else [1, 1, 1, -1, -1, -1])
        equal = any(a == b for a, b, _ in base)
        zero = any(a == 0 or b == 0 for a, b, _ in base)
        if s == "p3m1":
            c = ([(a, b, 3) for a, b, _ in base] if equal else base if zero else
                 base + [(a + b, -b, q) for a, b, q in base])
        elif s == "p31m":
            c = ([(a, b, 3) for a, b, _ in base] if zero else base if equal else
                 base + [(b, a, q) for a, b, q in base])
        else:
            c = base if (equal or zero) else base + [(a + b, -b, 3) for a, b, _ in base]
    if absent:
        c = [(a, b, 0) for a, b, _ in c]
    return c


def amplitude_members(setting, h, k):
    if setting == 2:
        return [(h, k), (-h, -k)]
    if setting <= 13:
        return [(h, k), (-h, -k), (-h, k), (h, -k)]
    if setting == 14:
        return [(h, k), (-h, -k), (-k, h), (k, -h)]
    if setting <= 17:
        return [(h, k), (-h, -k), (-k, h), (k, -h), (-h, k), (h, -k)]
    r3 = [(h, k), (k, -h - k), (-h - k, h)]
    f3 = [(-h, -k), (-k, h + k), (h + k, -h)]
    return {18: r3, 19: r3 + [(k, h)], 20: r3 + [(k, h)], 21: r3 + f3, 22: r3 + f3 + [(k, h), (-k, -h)]}[setting]


def amplitude_absent(setting, h, k):
    return {5: h == 0 and odd(k), 11: h == 0 and odd(k), 6: k == 0 and odd(h), 10: k == 0 and odd(h),
            7: odd(h + k), 8: odd(h + k), 13: odd(h + k), 12: (k == 0 and odd(h)) or (h == 0 and odd(k)),
            16: (h == 0 or k == 0) and odd(h + k), 17: (h == 0 or k == 0) and odd(h + k)}.get(setting, False)


def amplitude_residual(A, setting):
    marks = np.zeros((N, N), bool)
    s1 = s2 = 0.0
    transposed = setting in (6, 8, 11, 17)
    for a in range(1 - N // 2, N // 2):
        for b in range(0, N // 2):
            if b == 0 and a <= 0:
                continue
            h, k = (b, a) if transposed else (a, b)
            if marks[k % N, h % N]:
                continue
            mem = amplitude_members(setting, h, k)
            total, pos = 0.0, 0
            for i, (mh, mk) in enumerate(mem):
                if i > 0 and marks[mk % N, mh % N]:
                    continue
                v = A[mk % N, mh % N]
                marks[mk % N, mh % N] = True
                total += v
                pos += v > 0
            mean = total / pos if pos else 0.0
            if amplitude_absent(setting, h, k):
                mean = 0.0
            else:
                s2 += total * total
            s1 += sum((A[mk % N, mh % N] - mean) ** 2 for mh, mk in mem)
    return np.sqrt(s1 / s2)


def phase_map(A, P, symbol, swapped):
    marks = np.zeros((N, N), bool)
    x = np.arange(N)[:, None]
    y = np.arange(N)[None, :]
    total = np.zeros((N, N))
    weight = 0.0
    for h in range(-15, 16):
        for k in range(0, 16):
            if k == 0 and h <= 0:
                continue
            if marks[k % N, h % N] or A[k % N, h % N] == 0:
                continue
            c = classes(symbol, k, h) if swapped else classes(symbol, h, k)
            if swapped:
                c = [(b, a, q) for a, b, q in c]
            psis, amps = [], []
            for mh, mk, q in c:
                a = A[mk % N, mh % N]
                if q > 0 and a > 0:
                    s = P[mk % N, mh % N] + 2 * np.pi * (mh * x + mk * y) / N
                    if q in (200, 1000):
                        s = s + np.pi
                    elif q == 300:
                        s = -(s + np.pi)
                    psis.append(s)
                    amps.append(a)
                    weight += a
            for mh, mk, _ in c:
                marks[mk % N, mh % N] = True
            if not psis:
                continue
            sn = sum(a * np.sin(p) for a, p in zip(amps, psis))
            cs = sum(a * np.cos(p) for a, p in zip(amps, psis))
            mean = np.arctan2(sn, cs)
            if c[0][2] == 3:
                mean = np.where(np.abs(mean) < np.pi / 2, 0.0, np.pi)
            for a, p in zip(amps, psis):
                d = np.mod(p - mean, 2 * np.pi)
                d = np.where(d > np.pi, 2 * np.pi - d, d)
                total += a * d
    return total / weight


def main():
    rng = np.random.default_rng(128)
    A = np.zeros((N, N))
    P = np.zeros((N, N))
    lines = []
    for h in range(-7, 8):
        for k in range(0, 8):
            if (k == 0 and h <= 0) or rng.random() < 0.15:
                continue
            a, p = rng.uniform(0.1, 1.0), rng.uniform(-np.pi, np.pi)
            A[k % N, h % N] = A[-k % N, -h % N] = a
            P[k % N, h % N], P[-k % N, -h % N] = p, -p
            lines.append(f"{h} {k} {a:.9g} {p:.9g}")
    with open("plane_group_set.txt", "w") as f:
        f.write("\n".join(lines) + "\n")
    out = []
    for setting in range(2, 23):
        out.append(f"amplitude {setting} {amplitude_residual(A, setting):.9g}")
    samples = [(0, 0), (5, 17), (31, 64), (77, 3), (100, 121), (127, 127)]
    for setting in (2, 3, 5, 7, 10, 12, 14, 15, 16, 18, 19, 20, 22):
        symbol = SYMBOLS[setting - 1]
        maps = [phase_map(A, P, symbol, False)]
        if 3 <= setting <= 9:
            maps.append(phase_map(A, P, symbol, True))
        mins = [m.min() for m in maps]
        win = 1 if len(maps) == 2 and mins[1] < mins[0] else 0
        bx, by = np.unravel_index(np.argmin(maps[win]), maps[win].shape)
        out.append(f"best {setting} {win} {bx} {by} {np.degrees(mins[win]):.9g}")
        for sx, sy in samples:
            out.append(f"phase {setting} {sx} {sy} {maps[win][sx, sy]:.9g}")
    with open("plane_group_residuals.txt", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
