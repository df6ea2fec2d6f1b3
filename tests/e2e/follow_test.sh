#!/usr/bin/env bash
# Full decoding, following a call and coming back, and the cross-reference list, on a real
# terminal.
. "$2/tests/e2e/lib.sh"
cd "$work"
# A .SNA: 27 header bytes, then 48K with this code at 8000h:
#   8000 CALL 9000        8003 SET 5,(IY+02) (FD CB 02 EE; "[IY  Prefix]" without I)
#   8007 NOP ...          8010 JP 8000
python3 - <<'PY'
ram = bytearray(0xC000)
def poke(at, *b): ram[at - 0x4000:at - 0x4000 + len(b)] = bytes(b)
poke(0x8000, 0xCD, 0x00, 0x90, 0xFD, 0xCB, 0x02, 0xEE)
poke(0x8010, 0xC3, 0x00, 0x80)
poke(0x9000, 0xC9)
open("game.sna", "wb").write(bytes(27) + ram)
PY

row() { e2e_screen s | sed -n "${1}p"; }
expect_row() {  # ROW TEXT WHAT
  e2e_wait_for s "$2" || true
  row "$1" | grep -qF -- "$2" || e2e_fail "$3: row $1 is: $(row "$1")"
}

e2e_start s "$qelt" game.sna
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "the main screen did not appear"
e2e_send s j 8 0 0 0 Enter
expect_row 4 "│8000│CD 00 90" "J 8000 did not jump"
expect_row 5 "[IY  Prefix]" "FD is not an instruction of its own"
expect_row 20 "I : Full IY decoding          Off" "the setting is not shown"

e2e_send s i
expect_row 5 "SET  5,(IY+02)" "I did not switch full decoding on"
expect_row 20 "I : Full IY decoding          On" "the setting did not change"

e2e_send s Enter
expect_row 4 "│9000│C9" "Enter on the CALL did not follow it"
e2e_send s BSpace
expect_row 4 "│8000│CD 00 90" "Backspace did not come back"

# R with Enter alone lists the references to the top row's address, 8000h.
e2e_send s r Enter
e2e_wait_for s "References to 8000: 1" || e2e_fail "R did not list the references: $(row 2)"
e2e_screen s | grep -qF "8010  JP   8000" || e2e_fail "the JP at 8010 is not listed"
e2e_send s Enter  # the highlight starts on the first reference
expect_row 4 "│8010│C3 00 80" "Enter on the row did not go there"
e2e_send s BSpace
expect_row 4 "│8000│CD 00 90" "Backspace did not come back from the reference"

e2e_send s M-x
deadline=$((SECONDS + 10))
until [ "$(e2e_display s '#{pane_dead}')" = 1 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(e2e_display s '#{pane_dead}')" = 1 ] || e2e_fail "Alt-X did not end the program"
echo "1 passed, 0 failed"
