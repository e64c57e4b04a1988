#!/usr/bin/env bash
# Decodes the same dense traffic with our ASYNC, I2C, STATE, SPI, I2S and CAN decoders and with
# sigrok-cli's uart, i2c, parallel, spi, i2s and can decoders, compares the decoded values and
# times both.
#   bench/compare_sigrok.sh [transitions per protocol, default 10000000] [protocols...]
# Needs the bench build (cmake --preset bench && cmake --build --preset bench); installs
# sigrok-cli with apt-get when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-10000000}"
shift || true
protos=("$@")
[ ${#protos[@]} -eq 0 ] && protos=(uart i2c state spi i2s can)

if ! command -v sigrok-cli >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y sigrok-cli; else sudo apt-get install -y sigrok-cli; fi
fi
tool=build/bench/bench/bench_decodefile
if [ ! -x "$tool" ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target bench_decodefile
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
input="binary:numchannels=8:samplerate=1000000000"

declare -A decoder=(
    [uart]="uart:rx=0:baudrate=250000000 -A uart=rx-data"
    [i2c]="i2c:scl=0:sda=1 -A i2c=address-read:address-write:data-read:data-write"
    [state]="parallel:clk=0:d0=1:d1=2:d2=3:d3=4:d4=5:d5=6:d6=7 -A parallel=items"
    [spi]="spi:clk=0:mosi=1:miso=2:cs=3 -A spi=miso-data:mosi-data"
    [i2s]="i2s:sck=0:sd=1:ws=2 -A i2s=left:right"
    [can]="can:can_rx=0:nominal_bitrate=50000000:sample_point=50 -A can=id:full-id:dlc:data"
)

now() { date +%s.%N; }

printf '%-6s %12s %10s %10s %10s %8s %8s  %s\n' proto transitions ours_dec_s ours_all_s sigrok_s ratio dec_ratio agreement
for p in "${protos[@]}"; do
    "$tool" gen "$p" "$work/$p.bin" "$work/$p.sent" "$count" >/dev/null
    ours="$("$tool" decode "$p" "$work/$p.bin" "$work/$p.ours")"
    t0="$(now)"
    # shellcheck disable=SC2086
    # sigrok-cli 0.7 may abort while shutting down after it wrote everything; keep its output.
    bash -c "sigrok-cli -i $work/$p.bin -I $input -P ${decoder[$p]} >$work/$p.sr 2>$work/$p.err" 2>/dev/null || true
    t1="$(now)"
    python3 - "$p" "$work" "$ours" "$t0" "$t1" <<'PY'
import sys
proto, work, ours, t0, t1 = sys.argv[1:6]
stats = dict(zip(ours.split()[0::2], ours.split()[1::2]))
def tokens(line):
    text = line.split(': ', 1)[1].strip() if ': ' in line else ''
    if proto == 'i2c':
        kind, _, value = text.partition(': ')
        if not value:
            return None
        words = kind.split()
        if words[0] == 'Address':
            return 'A' + value.upper().zfill(2) + ('R' if words[1] == 'read' else 'W')
        return 'D' + value.upper().zfill(2)
    if proto == 'i2s':
        kind, _, value = text.partition(': ')
        return ('L' if kind.startswith('Left') else 'R') + '%04X' % int(value, 16)
    return text.upper().zfill(2) if text else None
def texts():
    return [l.split(': ', 1)[1].strip() for l in open(f'{work}/{proto}.sr') if ': ' in l]
def can_tokens():
    # Base identifier, then (extended frames) the full identifier, the length code, the data.
    out, base, full = [], None, False
    for text in texts():
        kind, _, value = text.partition(': ')
        if kind == 'Identifier':
            base, full = int(value.split()[0]), False
        elif kind == 'Full Identifier':
            out.append('X%08X' % int(value.split()[0]))
            full = True
        elif kind == 'Data length code':
            if not full and base is not None:
                out.append('I%03X' % base)
            out.append('L' + value)
        elif kind.startswith('Data byte'):
            out.append('D%02X' % int(value, 16))
    return out
if proto == 'spi':
    # Each word gives its MISO and then its MOSI value.
    t = [x.upper().zfill(2) for x in texts()]
    peer = [f'{t[i + 1]}:{t[i]}' for i in range(0, len(t) - 1, 2)]
elif proto == 'can':
    peer = can_tokens()
else:
    peer = [t for t in (tokens(l) for l in open(f'{work}/{proto}.sr')) if t]
mine = open(f'{work}/{proto}.ours').read().split()
sent = open(f'{work}/{proto}.sent').read().split()
def agree(a, b):
    same = sum(1 for x, y in zip(a, b) if x == y)
    return same, max(len(a), len(b))
s, n = agree(mine, peer)
m, k = agree(mine, sent)
sigrok_s = float(t1) - float(t0)
total = float(stats['total_s'])
print(f"{proto:<6} {stats['transitions']:>12} {float(stats['decode_s']):>10.3f} {total:>10.3f} "
      f"{sigrok_s:>10.2f} {sigrok_s / total:>8.0f} {sigrok_s / float(stats['decode_s']):>8.0f}  "
      f"ours=sigrok {s}/{n} ({100.0 * s / max(n, 1):.4f} %), "
      f"ours=sent {m}/{k}")
PY
done
