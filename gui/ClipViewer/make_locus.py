#!/usr/bin/python3
"""Prints the vectorscope's 243 spectral-locus rows (x, y, u', v') of
cvecscope_data.cpp.

224 points along the CIE 1931 2-degree spectral locus at equal wavelength
steps from 360 nm to 700 nm (a cubic spline through the standard observer's
chromaticities at 5 nm), then 19 along the line of purples back to the
violet end. x and y are rounded to three decimals first; u' and v' come
from the rounded values.
"""
import numpy as np
from scipy.interpolate import CubicSpline
d = """360 0.1756 0.0053
365 0.1752 0.0052
370 0.1748 0.0052
375 0.1745 0.0049
380 0.1741 0.0050
385 0.1740 0.0050
390 0.1738 0.0049
395 0.1736 0.0049
400 0.1733 0.0048
405 0.1730 0.0048
410 0.1726 0.0048
415 0.1721 0.0048
420 0.1714 0.0051
425 0.1703 0.0058
430 0.1689 0.0069
435 0.1669 0.0086
440 0.1644 0.0109
445 0.1611 0.0138
450 0.1566 0.0177
455 0.1510 0.0227
460 0.1440 0.0297
465 0.1355 0.0399
470 0.1241 0.0578
475 0.1096 0.0868
480 0.0913 0.1327
485 0.0687 0.2007
490 0.0454 0.2950
495 0.0235 0.4127
500 0.0082 0.5384
505 0.0039 0.6548
510 0.0139 0.7502
515 0.0389 0.8120
520 0.0743 0.8338
525 0.1142 0.8262
530 0.1547 0.8059
535 0.1929 0.7816
540 0.2296 0.7543
545 0.2658 0.7243
550 0.3016 0.6923
555 0.3373 0.6589
560 0.3731 0.6245
565 0.4087 0.5896
570 0.4441 0.5547
575 0.4788 0.5202
580 0.5125 0.4866
585 0.5448 0.4544
590 0.5752 0.4242
595 0.6029 0.3965
600 0.6270 0.3725
605 0.6482 0.3514
610 0.6658 0.3340
615 0.6801 0.3197
620 0.6915 0.3083
625 0.7006 0.2993
630 0.7079 0.2920
635 0.7140 0.2859
640 0.7190 0.2809
645 0.7230 0.2770
650 0.7260 0.2740
655 0.7283 0.2717
660 0.7300 0.2700
665 0.7311 0.2689
670 0.7320 0.2680
675 0.7327 0.2673
680 0.7334 0.2666
685 0.7340 0.2660
690 0.7344 0.2656
695 0.7346 0.2654
700 0.7347 0.2653"""
a = np.array([[float(v) for v in l.split()] for l in d.splitlines()])
wl, x, y = a[:,0], a[:,1], a[:,2]
sx, sy = CubicSpline(wl, x), CubicSpline(wl, y)
w = np.linspace(360, 700, 224)
pts = [(float(sx(v)), float(sy(v))) for v in w]
x0, y0 = pts[-1]; x1, y1 = pts[0]
for k in range(1, 20):
    t = k / 19
    pts.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
out = []
for (px, py) in pts:
    px, py = round(px, 3), round(py, 3)
    den = -2 * px + 12 * py + 3
    out.append("    {%.3f, %.3f, %.3f, %.3f}," % (px, py, 4 * px / den, 9 * py / den))
print("\n".join(out))
