#!/usr/bin/env bash
# The whole-process time of `qelt --report` on a 48K snapshot (both ranges 4000-FFFF, every
# section on) against `z80dasm -a -t -g 0x4000` on the same 48 KiB: medians of several runs
# and their ratio. The report should take at most half of z80dasm's time.
#
#   bench/report.sh [SNAPSHOT.SNA] [RUNS]     (default: ../shared/corpus/RANDOM.SNA, else
#                                              48 KiB of fixed pseudo-random bytes; 9 runs)
# QELT=path/to/qelt uses that binary instead of building the Release one.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs="${2:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -z "${QELT:-}" ]; then
  cmake --preset release -S "$top" >/dev/null
  cmake --build "$top/build/release" --target qelt >/dev/null
  QELT="$top/build/release/qelt"
fi
command -v z80dasm >/dev/null || { echo "z80dasm is not installed (tools/install-deps)" >&2; exit 1; }

snapshot="${1:-$top/../shared/corpus/RANDOM.SNA}"
if [ ! -f "$snapshot" ]; then
  snapshot="$work/BENCH.SNA"
  # A 27-byte header (SP at offset 23 = FF00h) and 48 KiB from a generator with a fixed start.
  perl -e 'print "\0" x 23, "\x00\xFF", "\x01\x07"; srand(1); print chr(int(rand(256))) for 1..49152' >"$snapshot"
fi
cp "$snapshot" "$work/B.SNA"
tail -c 49152 "$work/B.SNA" >"$work/ram.bin"

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

qelt_times=() z80dasm_times=()
for ((i = 0; i < runs; i++)); do
  t0=$(now)
  "$QELT" --report "$work/B.SNA" --code 4000-FFFF --data 4000-FFFF -o "$work/B.dis"
  t1=$(now)
  z80dasm -a -t -g 0x4000 "$work/ram.bin" >"$work/z80dasm.asm" 2>/dev/null
  t2=$(now)
  qelt_times+=($(( (t1 - t0) / 1000 )))
  z80dasm_times+=($(( (t2 - t1) / 1000 )))
done
q=$(printf '%s\n' "${qelt_times[@]}" | median)
z=$(printf '%s\n' "${z80dasm_times[@]}" | median)
lines=$(wc -l <"$work/B.dis")
awk -v q="$q" -v z="$z" -v n="$runs" -v l="$lines" 'BEGIN {
  printf "%-34s %10s\n", "48K report, median of " n " runs", "time (ms)"
  printf "%-34s %10.2f   (%d lines)\n", "qelt --report", q / 1000, l
  printf "%-34s %10.2f\n", "z80dasm -a -t -g 0x4000", z / 1000
  r = q / z
  printf "%-34s %10.3f   %s\n", "ratio qelt / z80dasm", r, (r <= 0.5 ? "ok (at most 0.5)" : "TOO SLOW (limit 0.5)")
  exit (r <= 0.5 ? 0 : 1)
}'
