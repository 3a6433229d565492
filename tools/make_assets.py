#!/usr/bin/env python3
"""Draws the 800 x 600 nebula background of the full-screen windows.

Blue and violet filaments streak in from the left edge across the upper
middle and meet orange, red and yellow clouds that rise from the lower left
to the upper right; the rest is black sky with stars. Plain Python only, with
fixed seeds, so every run writes the same file:

    python3 tools/make_assets.py [assets/nebula.png]

The small pictures in assets/ are hand-written SVG files.
"""

import math
import random
import struct
import sys
import zlib

WIDTH, HEIGHT = 800, 600


class ValueNoise:
    """Smooth value noise on a lattice of fixed random values."""

    def __init__(self, seed, size=257):
        rng = random.Random(seed)
        self.size = size
        rows = [[rng.random() for _ in range(size - 1)] for _ in range(size - 1)]
        # The last row and column repeat the first: the lattice wraps seamlessly.
        rows = [row + row[:1] for row in rows]
        self.values = rows + rows[:1]

    def at(self, x, y):
        n = self.size - 1
        ix, iy = math.floor(x), math.floor(y)
        fx, fy = x - ix, y - iy
        fx = fx * fx * (3 - 2 * fx)
        fy = fy * fy * (3 - 2 * fy)
        ix %= n
        iy %= n
        row0, row1 = self.values[iy], self.values[iy + 1]
        a = row0[ix] + (row0[ix + 1] - row0[ix]) * fx
        b = row1[ix] + (row1[ix + 1] - row1[ix]) * fx
        return a + (b - a) * fy


def fbm(noise, x, y, octaves):
    """Fractal sum of octaves, in 0..1."""
    total, amp, norm = 0.0, 1.0, 0.0
    for _ in range(octaves):
        total += noise.at(x, y) * amp
        norm += amp
        amp *= 0.5
        x *= 2.03
        y *= 2.03
    return total / norm


def ridged(noise, x, y, octaves):
    """Sharp ridges where the noise crosses its middle: thin filaments."""
    total, amp, norm = 0.0, 1.0, 0.0
    for _ in range(octaves):
        r = 1.0 - abs(noise.at(x, y) * 2.0 - 1.0)
        total += r ** 6 * amp
        norm += amp
        amp *= 0.55
        x *= 2.1
        y *= 2.1
    return total / norm


def smoothstep(e0, e1, v):
    t = min(1.0, max(0.0, (v - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def filament_path(x):
    """Centre line of the blue filaments: in from the left, over the upper middle."""
    return 250.0 - 95.0 * math.sin(min(x, 640.0) / 640.0 * math.pi * 0.75) + 0.0004 * (x - 300) ** 2


def draw():
    warp = ValueNoise(11)
    strands = ValueNoise(23)
    clouds = ValueNoise(37)
    detail = ValueNoise(41)
    pixels = [[(0.0, 0.0, 0.0)] * WIDTH for _ in range(HEIGHT)]

    for y in range(HEIGHT):
        row = pixels[y]
        for x in range(WIDTH):
            r = g = b = 0.0

            # Domain warp, shared by both layers, so the edges curl.
            wx = (fbm(warp, x / 160.0, y / 160.0, 3) - 0.5) * 90.0
            wy = (fbm(warp, x / 160.0 + 40.0, y / 160.0 + 40.0, 3) - 0.5) * 90.0
            px, py = x + wx, y + wy

            # Blue and violet filaments, stretched along their path.
            across = py - filament_path(px)
            spread = 55.0 + px * 0.12
            band = math.exp(-((across / spread) ** 2))
            fade = smoothstep(600.0, 380.0, px)
            if band * fade > 0.01:
                s = ridged(strands, px / 150.0, across / 22.0, 4)
                haze = fbm(detail, px / 90.0, py / 60.0, 3)
                f = band * fade * (1.6 * s + 0.35 * haze * haze)
                violet = smoothstep(0.3, 0.9, fbm(detail, px / 220.0 + 9.0, py / 220.0, 2))
                r += f * (0.20 + 0.45 * violet)
                g += f * (0.28 - 0.15 * violet)
                b += f * 1.25

            # Orange, red and yellow clouds on the rising diagonal.
            u = (HEIGHT - y) * 0.8 - x * 0.6  # across the diagonal
            v = x * 0.8 + (HEIGHT - y) * 0.6  # along it, from the lower left
            width = 110.0 + 50.0 * math.sin(v / 170.0)
            band = math.exp(-(((u + wx * 1.5) / width) ** 2))
            rise = smoothstep(-40.0, 180.0, v) * smoothstep(1050.0, 760.0, v)
            if band * rise > 0.01:
                c = fbm(clouds, px / 110.0, py / 110.0, 4)
                density = band * rise * smoothstep(0.35, 0.9, c) * 1.5
                heat = min(1.0, density * 0.9)
                r += density * 1.2
                g += density * (0.18 + 0.75 * heat * heat)
                b += density * (0.05 + 0.25 * heat ** 4)

            row[x] = (r, g, b)

    stars = random.Random(97)
    for _ in range(1400):
        x, y = stars.randrange(WIDTH), stars.randrange(HEIGHT)
        glow = stars.random() ** 5 * 2.0 + 0.15
        tint = stars.random()
        colour = (1.0, 0.9 + 0.1 * tint, 0.8 + 0.2 * tint) if tint < 0.5 else (0.85, 0.9, 1.0)
        radius = 1 if glow < 1.0 else 2
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                sx, sy = x + dx, y + dy
                if not (0 <= sx < WIDTH and 0 <= sy < HEIGHT):
                    continue
                k = glow * math.exp(-(dx * dx + dy * dy) * (1.8 if radius == 1 else 0.9))
                r, g, b = pixels[sy][sx]
                pixels[sy][sx] = (r + k * colour[0], g + k * colour[1], b + k * colour[2])

    out = bytearray()
    for row in pixels:
        line = bytearray()
        for r, g, b in row:
            # Soft highlights: light adds up but never clips harshly. Even
            # levels only: the file packs smaller and the soft clouds look the same.
            line += bytes(int(255 * (1.0 - math.exp(-2.2 * c)) + 1.0) & 0xFE for c in (r, g, b))
        out += line
    return out


def png(rgb, width, height):
    """A 24-bit PNG, each row with the filter that packs it best."""

    def paeth(a, b, c):
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        if pa <= pb and pa <= pc:
            return a
        return b if pb <= pc else c

    stride = width * 3
    prev = bytes(stride)
    raw = bytearray()
    for y in range(height):
        cur = rgb[y * stride:(y + 1) * stride]
        left = bytes(3) + cur[:-3]
        upleft = bytes(3) + prev[:-3]
        candidates = [
            (0, bytes(cur)),
            (1, bytes((cur[i] - left[i]) & 255 for i in range(stride))),
            (2, bytes((cur[i] - prev[i]) & 255 for i in range(stride))),
            (3, bytes((cur[i] - ((left[i] + prev[i]) >> 1)) & 255 for i in range(stride))),
            (4, bytes((cur[i] - paeth(left[i], prev[i], upleft[i])) & 255 for i in range(stride))),
        ]
        kind, data = min(candidates, key=lambda c: sum(v if v < 128 else 256 - v for v in c[1]))
        raw.append(kind)
        raw += data
        prev = cur

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "assets/nebula.png"
    with open(target, "wb") as f:
        f.write(png(draw(), WIDTH, HEIGHT))


if __name__ == "__main__":
    main()
