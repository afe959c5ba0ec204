#!/usr/bin/env python3
# Frames of a 320x256 animation in 32 colours for the flipbook benchmark, as binary PPMs:
#   op5_frames.py sparse|medium|dense DIR COUNT
# sparse: four 16x16 squares move over a still background (a few long column runs);
# medium: 600 scattered 2x2 dots change colour (many short, separate changes per column);
# dense: the whole background pattern moves by a pixel a frame (nearly every byte changes).
import os
import random
import sys

W, H, COLOURS = 320, 256, 32
PALETTE = [bytes(((i * 37) % 256, (i * 91) % 256, (i * 53 + 40) % 256)) for i in range(COLOURS)]


def frame(kind, n, rng_seed):
    rng = random.Random(rng_seed)
    shift = n if kind == "dense" else 0
    rows = [[((x + shift) // 8 + y // 8) % COLOURS for x in range(W)] for y in range(H)]
    if kind == "sparse":
        for k in range(4):
            x0, y0 = (40 + 60 * k + 3 * n) % (W - 16), (30 + 50 * k + 2 * n) % (H - 16)
            for y in range(y0, y0 + 16):
                for x in range(x0, x0 + 16):
                    rows[y][x] = (k * 7 + 3) % COLOURS
    elif kind == "medium":
        for _ in range(600):
            x, y = rng.randrange(0, W - 2, 2), rng.randrange(0, H - 2, 2)
            c = (rng.randrange(COLOURS) + n) % COLOURS
            for dy in (0, 1):
                rows[y + dy][x] = rows[y + dy][x + 1] = c
    return b"".join(PALETTE[c] for row in rows for c in row)


def main():
    kind, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    for n in range(count):
        with open(os.path.join(folder, "frame%03d.ppm" % n), "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (W, H))
            out.write(frame(kind, n, n))


main()
