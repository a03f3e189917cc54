#!/usr/bin/env python3
"""bench/window/notes.py — the notes in a recording of the desktop's speaker, held against the
headless speaker log of the same input: every note's length, and every note's start measured
from its effect's first note (an effect: notes with less than 100 ms of silence between them in
the log). The device's thread sleeps through silence, so the recording holds little of it
between effects: they are told apart by the log's, note for note.

The recording is the square wave the desktop renders, filter off: full amplitude while a tone
sounds, a ramp of 96 samples at each start and end, and a change of tone that keeps the place in
the cycle. So a start from silence is the first sample off zero, an end into silence the first
sample below full amplitude, and a change of tone lies inside the one half-period that mixes the
two tones' lengths, at the fraction the mix gives.
usage: notes.py RECORDING.raw SPEAKER.log   (48 kHz, signed 16-bit mono)"""
import struct
import sys

RATE = 48000
FULL = 6000


def samples(path):
    data = open(path, "rb").read()
    return struct.unpack("<%dh" % (len(data) // 2), data)


def recorded_notes(s):
    """(start, end) sample positions (fractional) of each tone, and its half-period."""
    notes, i, n = [], 0, len(s)
    while i < n:
        while i < n and s[i] == 0:
            i += 1
        if i >= n:
            break
        start = float(i)
        while i < n and abs(s[i]) < FULL:  # the ramp up
            i += 1
        # Crossings while at full amplitude; the tone ends where the amplitude first drops.
        crossings = []
        while i < n and abs(s[i]) == FULL:
            if i > 0 and (s[i] > 0) != (s[i - 1] > 0) and abs(s[i - 1]) == FULL:
                crossings.append(i)
            i += 1
        end = float(i)
        while i < n and s[i] != 0:  # the ramp down
            i += 1
        notes.extend(split_tones(start, end, crossings))
    return notes


def split_tones(start, end, crossings):
    """One stretch of sound into its tones, at the half-periods whose length changes."""
    if len(crossings) < 3:
        return [(start, end, 0.0)]
    halves = [b - a for a, b in zip(crossings, crossings[1:])]
    tones, begin, k = [], start, 0
    while k < len(halves):
        j = k
        while j + 1 < len(halves) and abs(halves[j + 1] - halves[k]) <= 1:
            j += 1
        old = sum(halves[k:j + 1]) / (j + 1 - k)
        if j + 2 < len(halves):  # halves[j+1] mixes the two tones, then the new one goes on
            mixed, new = halves[j + 1], halves[j + 2]
            frac = (mixed - new) / (old - new) if abs(old - new) > 0.5 else 0.5
            frac = min(max(frac, 0.0), 1.0)
            at = crossings[j + 1] + frac * old
            tones.append((begin, at, old))
            begin, k = at, j + 2
        else:
            tones.append((begin, end, old))
            break
    return tones


def logged_notes(path):
    rows = [line.split() for line in open(path) if line.strip()]
    changes = [(float(t), int(h)) for t, h in rows]
    return [(t, changes[i + 1][0], h) for i, (t, h) in enumerate(changes[:-1]) if h]


def effects(notes, gap):
    groups, last = [], None
    for note in notes:
        if last is None or note[0] - last > gap:
            groups.append([])
        groups[-1].append(note)
        last = note[1]
    return groups


def main():
    rec = [(a / RATE * 1000, b / RATE * 1000, h) for a, b, h in recorded_notes(samples(sys.argv[1]))]
    log = logged_notes(sys.argv[2])
    log_fx = effects(log, 100.0)
    rec_fx, at = [], 0
    for fx in log_fx:  # the heard notes in the logged effects' sizes, in order
        rec_fx.append(rec[at:at + len(fx)])
        at += len(fx)
    print("  %-7s %-9s %10s %10s %10s %10s" % ("effect", "Hz", "log ms", "heard ms", "start log",
                                              "start heard"))
    worst_len = worst_start = 0.0
    count = 0
    for e, (lg, rc) in enumerate(zip(log_fx, rec_fx)):
        if len(lg) != len(rc):
            print("  effect %d: %d notes logged, %d heard" % (e + 1, len(lg), len(rc)))
        for (ls, le, hz), (rs, re_, _) in zip(lg, rc):
            dl, dr = le - ls, re_ - rs
            sl, sr = ls - lg[0][0], rs - rc[0][0]
            worst_len = max(worst_len, abs(dr - dl))
            worst_start = max(worst_start, abs(sr - sl))
            count += 1
            print("  %-7d %-9d %10.3f %10.3f %10.3f %10.3f" % (e + 1, hz, dl, dr, sl, sr))
    print("notes: %d logged, %d heard, %d compared in %d effects" % (len(log), len(rec), count,
                                                                   min(len(log_fx), len(rec_fx))))
    ok = count > 0 and worst_len <= 0.1 and worst_start <= 0.1 and len(log) == len(rec)
    print("worst length error %.3f ms, worst start error %.3f ms (goal 0.1 ms): %s"
          % (worst_len, worst_start, "met" if ok else "NOT met"))


main()
