#!/usr/bin/env python3
"""Writes math_reference.bin: correctly rounded values of sine, cosine, exponential, arc
tangent, two-argument arc tangent and arc cosine, 100 000 arguments each, spread over every
branch of the scene's routines. Run once with python3-mpmath; the table is committed.

The arguments are not stored: MathTest.cpp draws the same ones from the same splitmix64
sequence with the same double operations (see `arguments`). The file holds the results as
little-endian doubles, routine after routine in the order of ROUTINES."""

import math
import struct
import sys
from pathlib import Path

import mpmath

mpmath.mp.prec = 256

MASK = (1 << 64) - 1


class SplitMix:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):
        """A double in [0, 1) from 53 bits."""
        return (self.next() >> 11) * (2.0 ** -53)

    def uniform(self, lo, hi):
        return lo + (hi - lo) * self.unit()

    def spread(self, lowest_exponent, highest_exponent):
        """A positive double with a uniformly drawn exponent and mantissa."""
        span = highest_exponent - lowest_exponent + 1
        e = lowest_exponent + self.next() % span
        mantissa = self.next() >> 12
        return struct.unpack("<d", struct.pack("<Q", ((e + 1023) << 52) | mantissa))[0]

    def sign(self):
        return -1.0 if self.next() & 1 else 1.0


PER_ROUTINE = 100000
PIO2 = 1.5707963267948966
LN2 = 0.6931471805599453


def sin_cos_args(g, i):
    branch = i % 5
    if branch == 0:  # below π/4
        return (g.uniform(-0.7853981633974483, 0.7853981633974483),)
    if branch == 1:  # tiny, under the kernels' 2^-27 shortcut and around it
        return (g.sign() * g.spread(-40, -3),)
    if branch == 2:  # π/4 … 3π/4: one π/2 off, the first split
        return (g.sign() * g.uniform(0.7853981633974484, 2.356194490192345),)
    if branch == 3:  # next to a multiple of π/2, where the reduction cancels
        n = 1 + g.next() % 600000
        return (g.sign() * (n * PIO2 + g.uniform(-1e-6, 1e-6) * n * 1e-9),)
    return (g.sign() * g.uniform(2.356194490192345, 1647099.0),)  # the medium reduction


def exp_args(g, i):
    branch = i % 5
    if branch == 0:
        return (g.sign() * g.spread(-60, -29),)  # |x| < 2^-28
    if branch == 1:
        return (g.uniform(-0.5 * LN2, 0.5 * LN2),)  # k = 0
    if branch == 2:
        return (g.sign() * g.uniform(0.5 * LN2, 1.5 * LN2),)  # k = ±1
    if branch == 3:
        return (g.uniform(-708.3, 709.78),)  # k from −1021 to 1024
    return (g.uniform(-745.13, -708.4),)  # subnormal results


def atan_args(g, i):
    bounds = [(0.0, 0.4375), (0.4375, 0.6875), (0.6875, 1.1875), (1.1875, 2.4375)]
    branch = i % 5
    if branch < 4:
        lo, hi = bounds[branch]
        return (g.sign() * g.uniform(lo, hi),)
    return (g.sign() * g.spread(1, 70),)  # 39/16 and beyond, past 2^66


def atan2_args(g, i):
    # Both signs of each, magnitudes up to 2^±70 apart, so that the 2^60 cut-offs are passed.
    y = g.sign() * g.spread(-35, 35)
    x = g.sign() * g.spread(-35, 35)
    return (y, x)


def acos_args(g, i):
    branch = i % 4
    if branch == 0:
        return (g.uniform(-0.5, 0.5),)
    if branch == 1:
        return (g.sign() * g.spread(-70, -2),)  # small ones, down past 2^-57
    if branch == 2:
        return (g.uniform(-1.0, -0.5),)
    return (g.uniform(0.5, 1.0),)


ROUTINES = [
    ("sin", 1, sin_cos_args, lambda a: mpmath.sin(a[0])),
    ("cos", 2, sin_cos_args, lambda a: mpmath.cos(a[0])),
    ("exp", 3, exp_args, lambda a: mpmath.exp(a[0])),
    ("atan", 4, atan_args, lambda a: mpmath.atan(a[0])),
    ("atan2", 5, atan2_args, lambda a: mpmath.atan2(a[0], a[1])),
    ("acos", 6, acos_args, lambda a: mpmath.acos(a[0])),
]


def nearest_double(v):
    """v rounded once to the nearest double, ties to even, subnormals included."""
    if v == 0:
        return 0.0
    if abs(v) < mpmath.mpf(2) ** -1022:
        n = int(mpmath.nint(v * mpmath.mpf(2) ** 1074))  # ties to even
        return math.ldexp(n, -1074)
    return mpmath.libmp.to_float(v._mpf_, rnd="n")


def arguments(routine_seed, draw):
    g = SplitMix(0x5EEDC0DE00000000 | routine_seed)
    return [draw(g, i) for i in range(PER_ROUTINE)]


def main():
    out = Path(__file__).with_name("math_reference.bin")
    values = []
    for name, seed, draw, f in ROUTINES:
        for a in arguments(seed, draw):
            values.append(nearest_double(f([mpmath.mpf(v) for v in a])))
        print(name, "done", file=sys.stderr)
    out.write_bytes(struct.pack("<%dd" % len(values), *values))


if __name__ == "__main__":
    main()
