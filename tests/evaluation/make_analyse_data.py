#!/usr/bin/env python3
"""Writes the small measurement files that the tarvex-cli analyse tests and
the bundled example use. Run from the repository root:

    python3 tests/evaluation/make_analyse_data.py

The example is then saved through the program, so that its header holds its
own analysis (a test checks this):

    build/bin/tarvex-cli analyse --save /tmp/example resources/examples/example_one_channel.txt
    cp /tmp/example/example_one_channel.txt resources/examples/

Sample period 500 us (2 samples per ms). The test files hold 10 s of data under
a one-minute DURATION, so a click counts 1/min in the click rate. Their QP
trace is rectangular (the PK burst's level minus 10 dB over the burst), which
keeps the expected figures easy to work out by hand.
"""
import math
import os
import random

SEP = "-" * 28


def number(v):
    """The print-a-number rule: blank or '-', shortest form, one trailing blank."""
    if isinstance(v, int):
        text = str(v)
    else:
        text = ("%.7g" % v)
        if "e" in text:
            mant, exp = text.split("e")
            text = mant + "e" + exp[0] + exp[1:].rjust(2, "0")
    if text.startswith("-"):
        return text + " "
    return " " + text + " "


def write(path, pk, qp, duration="0:01:00", limit=66, frequency=150):
    lines = [
        "REPORT FACTS", SEP,
        "COMPANY NAME : Test Lab", "DEVICE NAME : Test Device", "OPERATOR : Test",
        "OP.COND. : test", "COMMENT : ", "TIME (BEGINNING OF MEASUREMENT) : 01.02.2025 09:00:00",
        "LIMIT : %s [dBuV]" % limit, "Lq : 0.0", "600msRule Used ? False",
        "Number of refrigerator rule use : 0", "CLICKS < 10MS : 0", "CLICKS 10MS - 20MS : 0",
        "CLICKS > 20MS : 0", "CLICKS > Lq (NUMBER) : 0", "CLICKS > Lq (PERCENT) : 0",
        "CONT.DIST. : 0", "OVERLOAD : False", "MISREPRESENTATION : False",
        "FREQUENCY : %s [kHz]" % frequency, "MEASTIME : 500 [us]", "DURATION : " + duration,
        "CLICK RATE : 0.00", "RESULT : PASSED", "TYPE AND POSITION OF DISTURBANCES", SEP,
        "PK-VALUES", number(len(pk)), SEP,
    ]
    lines += [number(v) for v in pk]
    lines += ["QP-VALUES", SEP]
    lines += [number(v) for v in qp]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def trace(samples, bursts, floor=30):
    """bursts: (start ms, length ms, PK level[, QP level])."""
    pk = [floor] * samples
    qp = [floor] * samples
    for b in bursts:
        start, length, level = int(b[0] * 2), int(b[1] * 2), b[2]
        q = b[3] if len(b) > 3 else level - 10
        for i in range(start, start + length):
            pk[i] = level
            qp[i] = q
    return pk, qp


def test_files(folder):
    n = 20000  # 10 s
    # Three 5 ms clicks: N = 3, a short-click pattern: PASSED.
    write(os.path.join(folder, "analyse_pass.txt"),
          *trace(n, [(1000, 5, 80), (4000, 5, 80), (7000, 5, 80)]))
    # A 300 ms continuous disturbance and a 12 ms click: FAILED.
    write(os.path.join(folder, "analyse_fail.txt"),
          *trace(n, [(2000, 300, 85), (6000, 12, 80)]))
    # Four channels (limits 66, 56, 56, 60).
    write(os.path.join(folder, "analyse4_ch1.txt"), *trace(n, [(3000, 5, 80)]))
    write(os.path.join(folder, "analyse4_ch2.txt"),
          *trace(n, [(500 + 1000 * i, 30, 70, 60) for i in range(8)]), frequency=500)
    write(os.path.join(folder, "analyse4_ch3.txt"), *trace(n, [(2500, 30, 100, 90)]), frequency=1400)
    write(os.path.join(folder, "analyse4_ch4.txt"), *trace(n, []), frequency=30000)


def qp_response(pk, floor):
    """A rough quasi-peak detector: fast charge towards the PK level less 8 dB,
    slow discharge towards the floor."""
    qp = []
    v = floor
    for x in pk:
        target = x - 8
        if target > v:
            v += (target - v) * 0.25
        else:
            v += (floor - v) * 0.0005
        qp.append(round(v, 1))
    return qp


def example(path):
    random.seed(14)
    n = 120000  # one minute
    pk = [round(random.gauss(32, 1.5), 1) for _ in range(n)]
    bursts = [(1500, 4), (5200, 8), (9800, 3), (14100, 15), (21000, 6), (26500, 40),
              (33300, 5), (38800, 9), (45200, 150), (45460, 120), (52600, 7)]
    for start, length in bursts:
        level = round(random.uniform(74, 88), 1)
        for i in range(int(start * 2), int((start + length) * 2)):
            pk[i] = round(level + random.uniform(-1, 1), 1)
    write(path, pk, qp_response(pk, 32))


if __name__ == "__main__":
    test_files("tests/fixtures")
    os.makedirs("resources/examples", exist_ok=True)
    example("resources/examples/example_one_channel.txt")
