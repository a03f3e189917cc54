#!/usr/bin/env python3
"""bench/window/notes.py — the notes in a recording of the speaker (frequency from the half-periods,
duration from first to last crossing) beside the headless speaker log of the same input.
usage: notes.py RECORDING.wav SPEAKER.log"""
import struct
import sys
import wave


def recorded_notes(path):
    w = wave.open(path)
    rate = w.getframerate()
    data = w.readframes(w.getnframes())
    s = struct.unpack("<%dh" % (len(data) // 2), data)
    crossings = [i for i in range(1, len(s)) if (s[i - 1] > 0) != (s[i] > 0) and (s[i - 1] or s[i])]
    notes, start = [], 0
    for k in range(1, len(crossings) + 1):
        if k == len(crossings) or abs((crossings[k] - crossings[k - 1]) -
                                      (crossings[start + 1] - crossings[start] if start + 1 < len(crossings) else 0)) > 3:
            if k - start >= 4:
                span = crossings[k - 1] - crossings[start]
                hz = (k - 1 - start) / 2 * rate / span
                notes.append((hz, span * 1000 / rate + 1000 / hz / 2))
            start = k
    return notes


def logged_notes(path):
    rows = [line.split() for line in open(path)]
    changes = [(float(t), int(h)) for t, h in rows]
    return [(h, changes[i + 1][0] - t) for i, (t, h) in enumerate(changes[:-1]) if h]


rec, log = recorded_notes(sys.argv[1]), logged_notes(sys.argv[2])
print("  %-24s %-24s" % ("headless log (Hz, ms)", "recorded (Hz, ms)"))
worst_hz = worst_ms = 0.0
for (lh, lms), (rh, rms) in zip(log, rec):
    print("  %8d %10.1f      %10.1f %10.1f" % (lh, lms, rh, rms))
    worst_hz = max(worst_hz, abs(rh - lh) / lh)
    worst_ms = max(worst_ms, abs(rms - lms))
print("  notes: %d logged, %d recorded; worst frequency error %.2f%%, worst duration error %.2f ms"
      % (len(log), len(rec), 100 * worst_hz, worst_ms))
