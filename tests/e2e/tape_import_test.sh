#!/usr/bin/env bash
# qelt --import of a tape on a real terminal: the progress line shows while it loads, Esc
# and Ctrl-C stop it with nothing written and the terminal as it was; a tape that loads is
# written as a .Z80 beside it and opens in the browser, which says where it came from.
. "$2/tests/e2e/lib.sh"
command -v zmakebas >/dev/null || { echo "zmakebas missing (tools/install-deps)"; exit 1; }
cd "$work"

# A tape of nothing but pilot tone, some seven minutes of it, on which the ROM's loader
# waits; and BASIC that prints and stops.
python3 - <<'EOF'
import struct
tone = bytes([0x12]) + struct.pack('<HH', 2168, 65535)
open('long.tzx', 'wb').write(b'ZXTape!\x1a\x01\x14' + tone * 10)
EOF
printf '10 PRINT "loaded"\n' >game.bas
zmakebas -a 10 -n game -o GAME.TAP game.bas

for stop in Escape C-c; do
  rm -f status.txt
  # The shell outlives Ctrl-C (which it sends the whole foreground group) to tell the status.
  e2e_start "long$stop" sh -c "trap true INT; '$qelt' --import long.tzx; echo status=\$? >status.txt; stty -a >stty.txt; sleep 5"
  e2e_wait_for "long$stop" "qelt: loading long.tzx: block 1 of 10" || e2e_fail "no progress line"
  e2e_send "long$stop" "$stop"
  e2e_wait_for "long$stop" "long.tzx: loading stopped; nothing written" || e2e_fail "$stop did not stop loading"
  for _ in $(seq 100); do [ -s status.txt ] && break; sleep 0.05; done
  grep -qx "status=1" status.txt || e2e_fail "loading stopped by $stop ended with $(cat status.txt)"
  [ ! -e long.z80 ] || e2e_fail "a stopped loading wrote long.z80"
  grep -q ' icanon ' stty.txt && grep -q ' echo ' stty.txt || e2e_fail "the terminal's modes were not put back"
done

e2e_start game sh -c "'$qelt' --import GAME.TAP; sleep 5"
e2e_wait_for game "Loaded tape GAME.TAP" || e2e_fail "the browser does not say which tape it loaded"
[ -f GAME.Z80 ] || e2e_fail "GAME.Z80 was not written"
e2e_send game M-x
e2e_wait_for game "tape loaded and the machine written as GAME.Z80" || e2e_fail "no word of the written file"
"$qelt" --list basic GAME.Z80 /Z80 | grep -qF '10 PRINT "loaded"' || e2e_fail "GAME.Z80 does not hold the program"
echo "1 passed, 0 failed"
