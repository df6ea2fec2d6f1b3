#!/usr/bin/env bash
# The report and the listings from the command line of the real binary: exit status,
# the file beside the snapshot, standard output and the one-line errors.
#   report_batch_test.sh QELT SOURCE_DIR
. "$2/tests/e2e/lib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$src/examples/DEMO.SNA" "$work/Demo.sna"
cd "$work"

"$qelt" --report demo.sna || fail "--report exited with $?"
[ -f Demo.dis ] || fail "no Demo.dis beside the snapshot"
head -c 33 Demo.dis | cmp -s - <(printf 'Disassembly file for DEMO.SNA\r\n\r\n') ||
  fail "header: $(head -c 40 Demo.dis | od -c | head -2)"
grep -q $'^Disassembly:\r$' Demo.dis || fail "no disassembly section"

"$qelt" --report Demo.sna -o - --code F000-F031 --no-data >stdout.dis || fail "-o - exited with $?"
grep -q $'^F000              LD   A,02\r$' stdout.dis || fail "-o -: no line for F000"
! grep -q 'Data Area Dumps' stdout.dis || fail "--no-data left the dumps in"
[ "$(ls | sort | tr '\n' ' ')" = "Demo.dis Demo.sna stdout.dis " ] || fail "files left: $(ls)"

"$qelt" --list memmap Demo.sna >memmap.txt || fail "--list exited with $?"
[ "$(wc -l <memmap.txt)" -eq 16 ] || fail "memory map of $(wc -l <memmap.txt) lines"
grep -qx 'F000 - FF57  Available for Machine Code' memmap.txt || fail "memory map line 15"

set +e
"$qelt" --report Missing.sna 2>err.txt
status=$?
set -e
[ "$status" -eq 1 ] || fail "missing file: status $status"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "missing file: $(cat err.txt)"

set +e
"$qelt" --report Demo.sna --code 12-G 2>err.txt
status=$?
set -e
[ "$status" -eq 2 ] || fail "bad range: status $status"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "bad range: $(cat err.txt)"
# The pictures, from a .SNA and from a .Z80 named with its extension.
cp "$src/examples/DEMO.Z80" demo.z80
"$qelt" --screen screen.png --udg udg.png Demo.sna || fail "--screen/--udg on a .SNA"
"$qelt" --screen screen2.png demo.Z80 || fail "--screen on a .Z80 named with its extension"
for f in screen.png udg.png screen2.png; do
  [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$f is not a PNG file"
done
cmp screen.png screen2.png || fail "the .SNA and .Z80 demos give different screens"
# A write that fails says so: status 1 and one line.
for args in "--list basic Demo.sna" "--list variables Demo.sna" "--report Demo.sna -o -" "--help" "--version"; do
  set +e
  # shellcheck disable=SC2086
  "$qelt" $args >/dev/full 2>err.txt
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "$args >/dev/full: status $status"
  [ "$(cat err.txt)" = "qelt: standard output: write failed" ] || fail "$args >/dev/full: $(cat err.txt)"
done

# No output replaces the snapshot it is made from, also not through standard output.
cp Demo.sna before.sna
ln -s Demo.sna link.sna
for args in "--report Demo.sna -o Demo.sna" "--report Demo.sna -o ./link.sna" "--screen Demo.sna Demo.sna"; do
  set +e
  # shellcheck disable=SC2086
  "$qelt" $args 2>err.txt
  status=$?
  set -e
  [ "$status" -eq 2 ] || fail "$args: status $status"
  grep -q "it is the snapshot being read (Demo.sna)" err.txt || fail "$args: $(cat err.txt)"
done
set +e
"$qelt" --list basic Demo.sna >>Demo.sna 2>err.txt
status=$?
set -e
[ "$status" -eq 2 ] || fail "--list >> the snapshot: status $status"
grep -q "cannot write standard output: it is the snapshot being read" err.txt || fail "--list >>: $(cat err.txt)"
cmp -s Demo.sna before.sna || fail "the snapshot was changed"
echo "report batch: ok"
