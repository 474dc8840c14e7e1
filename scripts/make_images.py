#!/usr/bin/env python3
"""Draws the game's small UI images (PNG, RGBA) into game/images/.

Run once after changing a drawing; the PNGs are committed. Standard library only.
"""
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "images")


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def fill(self, predicate, colour):
        for y in range(self.height):
            for x in range(self.width):
                if predicate(x + 0.5, y + 0.5):
                    self.pixels[y][x] = colour

    def circle(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)

    def capsule(self, x0, y0, x1, y1, colour):
        r = (x1 - x0) / 2
        cx = (x0 + x1) / 2

        def inside(x, y):
            if y0 + r <= y <= y1 - r:
                return x0 <= x < x1
            cy = y0 + r if y < y0 + r else y1 - r
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

        self.fill(inside, colour)

    def line(self, xa, ya, xb, yb, width, colour):
        dx, dy = xb - xa, yb - ya
        length2 = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
            px, py = xa + t * dx, ya + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

        self.fill(inside, colour)

    def save(self, relative):
        path = os.path.join(ROOT, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as out:
            out.write(png)


def gear():
    c = Canvas(64, 64)
    teeth = 8

    def inside(x, y):
        dx, dy = x - 32, y - 32
        r = math.hypot(dx, dy)
        angle = math.atan2(dy, dx)
        tooth = math.cos(angle * teeth) > 0.3
        outer = 30 if tooth else 24
        return 9 <= r <= outer

    c.fill(inside, (200, 200, 210, 255))
    c.save("loading/gear.png")


AVATAR_COLOURS = [
    (192, 57, 43),
    (41, 128, 185),
    (39, 174, 96),
    (243, 156, 18),
    (142, 68, 173),
    (22, 160, 133),
]


def avatars():
    for index, colour in enumerate(AVATAR_COLOURS):
        c = Canvas(64, 64)
        c.circle(32, 32, 30, colour + (255,))
        c.circle(32, 24, 11, (245, 222, 200, 255))  # head
        c.fill(lambda x, y: (x - 32) ** 2 / 400 + (y - 56) ** 2 / 300 <= 1 and y < 60, (245, 222, 200, 255))
        c.rect(22, 10, 42, 16, (120, 120, 130, 255))  # helmet band
        c.rect(26 + index * 2, 4, 30 + index * 2, 12, (220, 40, 40, 255))  # crest, a little apart per avatar
        c.save("avatars/{}.png".format(index))


def microphone(relative, colour, crossed):
    c = Canvas(32, 32)
    c.capsule(11, 3, 21, 20, colour)
    c.rect(15, 22, 17, 27, colour)
    c.rect(10, 27, 22, 29, colour)
    c.fill(lambda x, y: 7 <= x <= 25 and 12 <= y <= 23 and abs(math.hypot(x - 16, y - 14) - 8.5) < 1.2 and y > 14,
           colour)
    if crossed:
        c.line(5, 5, 27, 27, 3, (220, 40, 40, 255))
    c.save(relative)


def main():
    gear()
    avatars()
    microphone("lobby_mic/mic_idle.png", (170, 170, 170, 255), False)
    microphone("lobby_mic/mic_active.png", (60, 200, 90, 255), False)
    microphone("lobby_mic/mic_disabled.png", (120, 120, 120, 255), True)
    microphone("mic_capture_enabled.png", (240, 240, 240, 255), False)
    microphone("mic_capture_disabled.png", (150, 150, 150, 255), True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
