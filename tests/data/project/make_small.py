#!/usr/bin/env python3
"""Writes small.kmdat: a project with link groups, signals, markers, views, the capture
header and four transitions on the channels 0-8 and 31, packed by hand here so the
C++ writer is checked against an independent encoding."""

CMASK = 0x1FF | (1 << 31)
TIMES = [-5, 0, 995, 69995]  # trigger at index 1
STATES = [0x1, 0x80000003, 0x1FF, 0x80000100]


def line(text):
    return text.encode("utf-8") + b"\0"


def pack(t, state, tf, df, cmask):
    s, out_bit = 0, 0
    for bit in range(64):
        if cmask >> bit & 1:
            s |= (state >> bit & 1) << out_bit
            out_bit += 1
    q, r = divmod(tf, 8)
    out = bytearray((t >> (8 * i)) & 0xFF for i in range(q))
    d = df
    if r:
        out.append(((t >> (8 * q)) & ((1 << r) - 1)) | ((s << r) & 0xFF))
        s >>= 8 - r
        d -= 8 - r
    while d > 0:
        out.append(s & 0xFF)
        s >>= 8
        d -= 8
    return bytes(out)


def sections():
    yield "Linkman1", ["CT=0", "AMI=1"]
    yield "Linkman2", ["CT=250", "AMI=0"]
    yield "Linkman3", ["CT=0", "AMI=0"]
    yield "Linkman4", ["CT=0", "AMI=0"]
    yield "SigMan", ["TRGMODE=0", "WF0name=CLK", "WF0bitmask=1", "WF1name=Bus",
                     "WF1bitmask=510", "WF2name=Ch 32 \u00b5s", "WF2bitmask=2147483648"]
    yield "Markers", ["Count=2", "M0time=-40", "M1time=40"]
    yield "Wavegrid1", ["ZoomIndex=10", "centertime=0"]
    yield "Wavegrid2", ["ZoomIndex=12", "centertime=500"]
    labuffer = ["CHMode%d=65535" % ch for ch in range(36)]
    yield "LABuffer", labuffer + ["SampleCount=4", "TriggerSample=1", "FetchDate=45000000"]


def main():
    first = TIMES[0]
    tf = (TIMES[-1] - first).bit_length()
    df = bin(CMASK).count("1")
    data = b"".join(line(t) for t in [
        "Product=$5A3C1001", "Format=6", "Version=1.0", "Date=03/19/13", "Smode=$01",
        "Cmask=%d" % CMASK, "TF=%d" % tf, "DF=%d" % df])
    for name, lines in sections():
        data += line("[%s]" % name) + b"".join(line(x) for x in lines)
    data += b"\0"
    for t, s in zip(TIMES, STATES):
        data += pack(t - first, s, tf, df, CMASK)
    with open("small.kmdat", "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
