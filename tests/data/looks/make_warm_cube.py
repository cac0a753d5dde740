#!/usr/bin/env python3
"""Writes warm17.cube: a 17-point "warm film" look used by the looks tests to
compare our trilinear filter with ffmpeg's lut3d filter. Made independently of
the booth's code: plain Python arithmetic, written straight to the file."""
import math

N = 17
lines = ['# warm film look for tests, made by make_warm_cube.py',
         'TITLE "warm17"',
         'LUT_3D_SIZE %d' % N,
         'DOMAIN_MIN 0.0 0.0 0.0',
         'DOMAIN_MAX 1.0 1.0 1.0']
for b in range(N):
    for g in range(N):
        for r in range(N):
            R, G, B = r / (N - 1), g / (N - 1), b / (N - 1)
            luma = 0.299 * R + 0.587 * G + 0.114 * B
            # S-curve on each channel, warm cross-talk and a slight fade.
            def curve(x):
                return 0.5 - 0.5 * math.cos(math.pi * x)
            oR = 0.85 * curve(R) + 0.15 * luma + 0.04
            oG = 0.9 * curve(G) + 0.1 * luma + 0.01
            oB = 0.75 * curve(B) + 0.15 * luma + 0.03
            lines.append('%.6f %.6f %.6f' % tuple(min(max(v, 0.0), 1.0) for v in (oR, oG, oB)))
open('warm17.cube', 'w').write('\n'.join(lines) + '\n')
