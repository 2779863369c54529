#!/usr/bin/env python3
"""Reference values for tst_lanczos, worked out from the filter's formula alone.

Plain Python, no imaging library. Unlike the editor's two passes, every output pixel here is one
direct double sum over the whole input:

    out(i, j) = sum_x sum_y kx(i, x) * ky(j, y) * p(x, y)

    k(i, x)  = L((x + 0.5 - (i + 0.5) * s) / max(s, 1)) / sum over x' of the same,  s = in / out
    L(t)     = sinc(t) * sinc(t / 3) for |t| < 3, else 0;  sinc(t) = sin(pi t) / (pi t), sinc(0) = 1

RGBA is filtered premultiplied (c * a / 255); afterwards alpha = round(clamp(a)), and a colour is 0
when that alpha is 0, else round(clamp(clamp(c) * 255 / clamp(a))). round(v) = floor(v + 0.5),
clamp to 0..255. Run it to print the literals the test holds; it warns about any value that lies
within 1e-6 of a rounding tie, which no test pixel may do.
"""
import math


def L(t):
    if not -3 < t < 3:
        return 0.0
    def sinc(u):
        return 1.0 if u == 0 else math.sin(math.pi * u) / (math.pi * u)
    return sinc(t) * sinc(t / 3)


def kernel(n_in, n_out):
    s = n_in / n_out
    stretch = max(s, 1.0)
    rows = []
    for i in range(n_out):
        raw = [L((x + 0.5 - (i + 0.5) * s) / stretch) for x in range(n_in)]
        total = sum(raw)
        rows.append([w / total for w in raw])
    return rows


def rnd(v):
    frac = v - math.floor(v)
    if abs(frac - 0.5) < 1e-6 and -0.5 < v < 255.5:
        print("WARNING: near tie", v)
    return int(min(255, max(0, math.floor(v + 0.5))))


def resample(pixels, w, h, ch, ow, oh, alpha=False):
    """pixels[y][x] is a tuple of ch values."""
    if alpha:
        pixels = [[(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255, p[3]) for p in row] for row in pixels]
    kx, ky = kernel(w, ow), kernel(h, oh)
    out = []
    for j in range(oh):
        row = []
        for i in range(ow):
            acc = [0.0] * ch
            for y in range(h):
                for x in range(w):
                    wt = kx[i][x] * ky[j][y]
                    for c in range(ch):
                        acc[c] += wt * pixels[y][x][c]
            if alpha:
                a = min(255.0, max(0.0, acc[3]))
                ab = rnd(a)
                if ab == 0:
                    row.append((0, 0, 0, 0))
                else:
                    row.append(tuple(rnd(min(255.0, max(0.0, acc[c])) * 255 / a) for c in range(3)) + (ab,))
            else:
                row.append(tuple(rnd(v) for v in acc))
        out.append(row)
    return out


def show(name, out, picks=None):
    print(name)
    if picks is None:
        picks = [(x, y) for y in range(len(out)) for x in range(len(out[0]))]
    for x, y in picks:
        print(f"    {{{x}, {y}, {{{', '.join(str(v) for v in out[y][x])}}}}},")


step = [[(0,) if x < 5 else (255,) for x in range(12)] for _ in range(2)]
show("step edge 12x2 -> 28x2, row 0", resample(step, 12, 2, 1, 28, 2), [(x, 0) for x in range(28)])
show("step edge 12x2 -> 5x2, row 1", resample(step, 12, 2, 1, 5, 2), [(x, 1) for x in range(5)])

dot = [[(255,) if (x, y) == (3, 3) else (0,) for x in range(7)] for y in range(7)]
show("bright pixel 7x7 -> 12x12", resample(dot, 7, 7, 1, 12, 12),
     [(5, 5), (6, 6), (5, 6), (3, 3), (2, 5), (0, 0), (11, 11), (6, 1)])
show("bright pixel 7x7 -> 3x3", resample(dot, 7, 7, 1, 3, 3))

ramp = [[(2 * x + 30, 4 * y, 200 - x) for x in range(100)] for y in range(60)]
show("gradient 100x60 -> 48x48", resample(ramp, 100, 60, 3, 48, 48),
     [(0, 0), (47, 47), (24, 24), (10, 40), (47, 0), (1, 1), (30, 5)])


def glass(x, y):
    if x < 2:
        return (255, 0, 0, 0) if y < 1 else (0, 255, 0, 128)
    return (0, 0, 255, 255)


rgba = [[glass(x, y) for x in range(6)] for y in range(4)]
show("transparent and opaque 6x4 -> 4x3", resample(rgba, 6, 4, 4, 4, 3, alpha=True))
show("transparent and opaque 6x4 -> 9x5, rows 0 and 4", resample(rgba, 6, 4, 4, 9, 5, alpha=True),
     [(x, 0) for x in range(9)] + [(x, 4) for x in range(9)])
