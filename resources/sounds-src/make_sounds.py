#!/usr/bin/env python3
"""Makes the recording start and stop chimes (resources/*.wav).

Each chime is two soft bell-like tones, a fourth apart: rising for the start,
falling for the stop. 44100 Hz, 16-bit mono PCM, about 0.32 s, with a short
fade in and out so that nothing clicks. Standard library only.

    python3 resources/sounds-src/make_sounds.py [output folder]
"""

import math
import os
import struct
import sys
import wave

RATE = 44100
LENGTH = 0.32          # seconds
PEAK = 0.35            # of full scale, leaves head room for the two tones' overlap
FADE_IN = 0.004        # seconds
FADE_OUT = 0.03        # seconds
LOW = 659.25           # E5
HIGH = 880.00          # A5
SECOND_TONE_AT = 0.09  # seconds


def bell(t, frequency):
    """A tone with a quick attack, an exponential decay and two quiet overtones."""
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.006)
    decay = math.exp(-t * 9.0)
    w = 2 * math.pi * frequency * t
    return attack * decay * (math.sin(w) + 0.25 * math.sin(2 * w) + 0.08 * math.sin(3 * w))


def chime(first, second):
    count = int(RATE * LENGTH)
    samples = []
    for i in range(count):
        t = i / RATE
        value = bell(t, first) + 0.9 * bell(t - SECOND_TONE_AT, second)
        # Edges: fade in and out over a few milliseconds.
        edge = min(1.0, t / FADE_IN, (LENGTH - t) / FADE_OUT)
        samples.append(value * max(0.0, edge))
    loudest = max(abs(s) for s in samples) or 1.0
    scale = PEAK * 32767 / loudest
    return [int(round(s * scale)) for s in samples]


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    write(os.path.join(folder, "recordingStart.wav"), chime(LOW, HIGH))
    write(os.path.join(folder, "recordingStop.wav"), chime(HIGH, LOW))


if __name__ == "__main__":
    main()
