#!/usr/bin/env python3
"""tests/window/compare.py — holds a window screenshot against the headless run's snapshot of the
same input, at the centre of every game pixel.

usage: compare.py WINDOW.rgb WIDTH HEIGHT HEADLESS.rgb [--mask x0,y0,x1,y1 ...]
       [--board] [--dump HEADLESS.bin --skip-colour N]
       compare.py --find WINDOW.rgb WIDTH HEIGHT HEADLESS.rgb CELL

Images are raw RGB (ImageMagick's rgb: format). WIDTH x HEIGHT is the window, whose 4:3 picture
fills it. --mask leaves out game-pixel rectangles (the pointer). --board holds the 4x4 board
(cells of 50x40 from (60, 20)) as a permutation: every window cell must show one of the headless
cells, each once, since the two runs shuffle differently. --skip-colour leaves out the pixels the
dump shows in colour N (the cover's pulse, which changes on every tick).
Prints "same" or the mismatches, and exits 0 or 1. --find prints the window's cell (1..16) that
shows what the headless board shows in CELL (where the hole went).
"""
import sys


def load(path):
    with open(path, "rb") as f:
        return f.read()


def picture_rect(w, h):
    if w * 240 <= h * 320:
        pw, ph = w, (w * 240 + 160) // 320
    else:
        ph, pw = h, (h * 320 + 120) // 240
    return (w - pw) // 2, (h - ph) // 2, pw, ph


def main(argv):
    if argv[1] == "--find":
        return find(argv[2:])
    win_path, w, h, ref_path = argv[1], int(argv[2]), int(argv[3]), argv[4]
    masks, board, dump, skip = [], False, None, None
    i = 5
    while i < len(argv):
        if argv[i] == "--mask":
            masks.append(tuple(int(v) for v in argv[i + 1].split(",")))
            i += 2
        elif argv[i] == "--board":
            board = True
            i += 1
        elif argv[i] == "--dump":
            dump = load(argv[i + 1])
            i += 2
        elif argv[i] == "--skip-colour":
            skip = int(argv[i + 1])
            i += 2
        else:
            sys.exit("unknown argument " + argv[i])
    win, ref = load(win_path), load(ref_path)
    rx, ry, rw, rh = picture_rect(w, h)

    def win_px(x, y):
        wx = rx + int((x + 0.5) * rw / 320)
        wy = ry + int((y + 0.5) * rh / 200)
        o = 3 * (wy * w + wx)
        return win[o:o + 3]

    def ref_px(x, y):
        o = 3 * (y * 320 + x)
        return ref[o:o + 3]

    def left_out(x, y):
        if any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in masks):
            return True
        return dump is not None and skip is not None and dump[y * 320 + x] == skip

    def in_board(x, y):
        return board and 60 <= x < 260 and 20 <= y < 180

    bad = []
    for y in range(200):
        for x in range(320):
            if left_out(x, y) or in_board(x, y):
                continue
            if win_px(x, y) != ref_px(x, y):
                bad.append((x, y, win_px(x, y).hex(), ref_px(x, y).hex()))
    if board:
        bad += compare_board(win_px, ref_px, left_out)
    if bad:
        print("%d pixels differ, first: %s" % (len(bad), bad[:8]))
        return 1
    print("same")
    return 0


def compare_board(win_px, ref_px, left_out):
    def cell(get, c):
        x0, y0 = 60 + 50 * (c % 4), 20 + 40 * (c // 4)
        return [(get(x, y), left_out(x, y)) for y in range(y0, y0 + 40) for x in range(x0, x0 + 50)]

    def same(a, b):
        return all(pa == pb or ma for (pa, ma), (pb, _) in zip(a, b))

    refs = [cell(ref_px, c) for c in range(16)]
    used, bad = set(), []
    for c in range(16):
        mine = cell(win_px, c)
        match = [r for r in range(16) if r not in used and same(mine, refs[r])]
        if not match:
            bad.append(("cell", c + 1, "shows no tile of the headless board"))
        else:
            used.add(match[0])
    return bad


def find(args):
    win, w, h, ref, want = load(args[0]), int(args[1]), int(args[2]), load(args[3]), int(args[4]) - 1
    rx, ry, rw, rh = picture_rect(w, h)

    def win_px(x, y):
        o = 3 * ((ry + int((y + 0.5) * rh / 200)) * w + rx + int((x + 0.5) * rw / 320))
        return win[o:o + 3]

    def cell(get, c):
        x0, y0 = 60 + 50 * (c % 4), 20 + 40 * (c // 4)
        return [get(x, y) for y in range(y0 + 2, y0 + 38) for x in range(x0 + 2, x0 + 48)]

    target = cell(lambda x, y: ref[3 * (y * 320 + x):3 * (y * 320 + x) + 3], want)
    for c in range(16):
        mine = cell(win_px, c)
        if sum(a == b for a, b in zip(mine, target)) > 0.8 * len(target):
            print(c + 1)
            return 0
    print("none")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
