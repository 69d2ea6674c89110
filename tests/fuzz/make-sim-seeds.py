#!/usr/bin/env python3
"""Writes the seed inputs of the sim fuzz target: real programming sequences in its op encoding.

Run from tests/fuzz: ./make-sim-seeds.py corpus/sim
Board register bits: 0x01 data, 0x02 clock, 0x04 data released, 0x08 programming voltage,
0x10 reset. The board's drivers invert clock and data (board byte bit 0).
"""
import os
import sys

VPP, RESET, RELEASE = 0x08, 0x10, 0x04
READ_SENSE = 0xA1  # op: read the sense input


def level(clock_high, data_high, base=VPP):
    return base | (0 if clock_high else 0x02) | (0 if data_high else 0x01)


def enter():
    return [level(False, False, RESET), level(False, False)]


def leave():
    return [level(False, False, 0), level(False, False, RESET)]


def bits(value, n):
    ops = []
    for i in range(n):
        d = bool(value >> i & 1)
        ops += [level(True, d), level(False, d)]
    return ops


def command(c):
    return bits(c, 6)


def load(c, word):
    return command(c) + bits((word & 0x3FFF) << 1, 16)


def read(c):
    ops = command(c)
    for _ in range(16):
        ops += [level(True, True, VPP | RELEASE), READ_SENSE, level(False, True, VPP | RELEASE)]
    return ops


def sleep(ms):
    return [0xC0 | min(ms, 31)]


def program_words(words):
    ops = enter()
    for w in words:
        ops += load(2, w) + command(8) + sleep(10) + read(4) + command(6)
    return ops + leave()


def seeds():
    yield "16f84a-program", [1, 0x01], program_words([0x2805, 0x0000, 0x3FFF, 0x1283])
    yield "16f877-program", [8, 0x01], program_words([0x0183, 0x3000, 0x0086])
    cfg = enter() + load(0, 0x3FF1) + [c for _ in range(7) for c in command(6)]
    cfg += load(2, 0x000F) + command(8) + sleep(10) + read(4) + leave()
    yield "16f84a-protect", [1, 0x01], cfg
    erase = enter() + load(0, 0x3FFF) + [c for _ in range(7) for c in command(6)]
    erase += command(1) + command(7) + command(8) + sleep(10) + command(1) + command(7) + leave()
    yield "16f84a-protected-chip-erase", [1, 0x21], erase
    data = enter() + load(3, 0x5A) + command(8) + sleep(10) + read(5) + command(6) + leave()
    yield "16f873-data", [5, 0x01], data
    yield "16f84-bulk-erase", [0, 0x01], enter() + load(2, 0x3FFF) + command(9) + command(8) + sleep(10) + leave()
    yield "16f877-pc98-stubborn", [8, 0x87, 0x00, 0x00, 3], program_words([0x1234] * 4)
    setup = enter() + load(2, 0x3FFF) + command(1) + command(7) + command(8) + sleep(8)
    yield "16f877-bulk-erase-setup", [8, 0x21], setup + command(1) + command(7) + leave()
    cut = enter() + load(0, 0x3FFF) + [c for _ in range(7) for c in command(6)]
    cut += command(1) + command(7) + command(8) + sleep(4) + command(1) + leave()
    yield "16f84a-chip-erase-cut-short", [1, 0x21], cut
    unreleased = enter() + command(4)
    for _ in range(16):
        unreleased += [level(True, True), READ_SENSE, level(False, True)]
    yield "16f84a-read-never-released", [1, 0x01], unreleased + read(4) + leave()
    yield "16f84a-noninverting", [1, 0x00], [v ^ 0x03 if v < 0x20 else v for v in program_words([0x0000])]


TEXTS = {
    "options-full": b"chip=16f877,port=278,drivers=plain,model=98,clock=virtual,stats,stubborn=2007:3,sense=high,vanish=100,protect",
    "options-none": b"chip=none,board=none",
    "state-16f84": b":04000000FE3F8312DA\r\n:02400E00F13F80\r\n:02420000120088\r\n",
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, head, ops in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(head + ops))
    for name, text in TEXTS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([0xFE if name.startswith("options") else 0xFF]) + text)


main()
