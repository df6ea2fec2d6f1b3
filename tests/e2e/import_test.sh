#!/usr/bin/env bash
# qelt --import on a real terminal: a .szx written by libspectrum's snapconv becomes a .Z80
# beside it and opens in the browser; run again, the .Z80 is kept and the program says so.
. "$2/tests/e2e/lib.sh"
command -v snapconv >/dev/null || { echo "snapconv missing (fuse-emulator-utils)"; exit 1; }
cd "$work"
snapconv "$src/examples/DEMO.SNA" demo.szx
before=$(sha256sum demo.szx)

e2e_start import sh -c "'$qelt' --import demo.szx; sleep 5"
e2e_wait_for import "Alt F10 : End Program" || e2e_fail "the imported file did not open in the browser"
e2e_screen import | head -1 | grep -qF "DEMO" || e2e_fail "the browser does not show the written file"
e2e_screen import | grep -qF "Imported demo.szx" || e2e_fail "the browser does not say where the file came from"
[ -f demo.z80 ] || e2e_fail "demo.z80 was not written"
e2e_send import M-x
e2e_wait_for import "Spectrum 48K snapshot written as demo.z80" || e2e_fail "no word of the written file"
[ "$(sha256sum demo.szx)" = "$before" ] || e2e_fail "the imported file was changed"
cmp -s <("$qelt" --list basic demo.z80 /Z80 2>&1) <("$qelt" --list basic "$src/examples/DEMO.SNA") ||
  e2e_fail "demo.z80 does not hold the program of DEMO.SNA"

# A 128K snapshot: the browser says which page it holds at C000h until the next key.
if [ -f "$src/../shared/corpus/P128.Z80" ]; then
  cp "$src/../shared/corpus/P128.Z80" big.z80
  e2e_start big "$qelt" --import big.z80 --bank 1 -o big48.z80
  e2e_wait_for big "Page 1 at C000h" || e2e_fail "no note of the page at C000h"
  e2e_screen big | grep -qF "Pages 0,3,4,6,7 left out" || e2e_fail "no note of the pages left out"
  e2e_send big Down
  sleep 0.3
  ! e2e_screen big | grep -qF "Page 1 at C000h" || e2e_fail "the note stayed after a key"
  e2e_send big M-x
fi

# Again, without a terminal: demo.z80 holds this import already and is kept; the command
# says so and ends well. A demo.z80 that holds something else is kept and refused.
written=$(sha256sum demo.z80)
status=0
"$qelt" --import demo.szx >out.txt 2>err.txt </dev/null || status=$?
[ "$status" = 0 ] || e2e_fail "a second import ended with status $status: $(cat err.txt)"
grep -qF "demo.z80 holds this import already" out.txt || e2e_fail "no word of the kept file: $(cat out.txt)"
[ "$(sha256sum demo.z80)" = "$written" ] || e2e_fail "the existing demo.z80 was replaced"
# -o without a terminal: written, said, status 0.
status=0
"$qelt" --import demo.szx -o other.z80 >out.txt 2>err.txt </dev/null || status=$?
[ "$status" = 0 ] && [ -f other.z80 ] && grep -qF "written as other.z80" out.txt ||
  e2e_fail "-o without a terminal: status $status, $(cat out.txt) $(cat err.txt)"
printf 'mine' >demo.z80
status=0
"$qelt" --import demo.szx 2>err.txt </dev/null || status=$?
[ "$status" = 1 ] || e2e_fail "an import over another file ended with status $status, not 1"
grep -qF "demo.z80: exists and is not replaced" err.txt || e2e_fail "no word of the kept file: $(cat err.txt)"
[ "$(cat demo.z80)" = mine ] || e2e_fail "the other demo.z80 was replaced"
echo "1 passed, 0 failed"
