#!/usr/bin/env bash
# The program on a real terminal: open a snapshot, page, change view, jump, poke, save, quit,
# and check the file on disk.
. "$2/tests/e2e/lib.sh"
snapshot="$src/../shared/corpus/PROG.SNA"
[ -f "$snapshot" ] || snapshot="$src/examples/DEMO.SNA"
cp "$snapshot" "$work/game.sna"
chmod u+w "$work/game.sna"
cd "$work"

row() { e2e_screen s | sed -n "${1}p"; }

e2e_start s "$qelt" GAME
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "the main screen did not appear"
row 1 | grep -qF "GAME" || e2e_fail "the name is not in the top border: $(row 1)"
row 4 | grep -q "^│4000│" || e2e_fail "the first page does not start at 4000: $(row 4)"
# The name stands in light cyan.
e2e_capture s | head -1 | grep -q $'\e\\[96m' || e2e_fail "the name is not drawn in colour 11"

last=$(row 24 | cut -c4-7)
e2e_send s PageDown
e2e_wait_for s "│$last│" || true
row 4 | grep -qF "│$last│" || e2e_fail "PgDn did not bring row 24 to the top: $(row 4)"

e2e_send s v h
e2e_wait_for s "Contents               │" || e2e_fail "V H did not switch to the Hex view"

e2e_send s j c 0 0 0 Enter
e2e_wait_for s "│C000│" || e2e_fail "J c000 did not jump"
row 4 | grep -q "^│C000│" || e2e_fail "row 4 is not C000: $(row 4)"

# The screen viewer, then Esc: the main screen comes back exactly as it was.
before=$(e2e_capture s)
e2e_send s x
deadline=$((SECONDS + 10))
until ! e2e_screen s | grep -qF "Alt F10 : End Program" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
e2e_send s Escape
deadline=$((SECONDS + 10))
until [ "$(e2e_capture s)" = "$before" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(e2e_capture s)" = "$before" ] || e2e_fail "the main screen is not the same after X and Esc"

# Poke 3Eh at C000h and save.
e2e_send s p 3 E Escape
e2e_wait_for s "│C000│3E" || e2e_fail "the poke is not shown: $(row 4)"
# A lone Esc counts once nothing follows it for a moment (ESC then F2 at once is Alt-F2):
# wait until the editor has left (its cursor is hidden again).
deadline=$((SECONDS + 10))
until [ "$(e2e_display s '#{cursor_flag}')" = 0 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
e2e_send s F2
byte() { od -An -tx1 -j $((27 + 0xC000 - 0x4000)) -N1 game.sna | tr -d ' '; }
deadline=$((SECONDS + 10))
until [ "$(byte)" = "3e" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(byte)" = "3e" ] || e2e_fail "the saved file holds $(byte) at C000h"
cmp -n 27 "$snapshot" game.sna || e2e_fail "the header of the .SNA changed"
[ "$(stat -c %s game.sna)" = 49179 ] || e2e_fail "the saved .SNA changed its length"
# Without annotations no description file is written.
[ ! -e game.dsc ] || e2e_fail "a description file appeared for empty tables"

e2e_send s M-x
deadline=$((SECONDS + 10))
until [ "$(e2e_display s '#{pane_dead}')" = 1 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(e2e_display s '#{pane_dead}')" = 1 ] || e2e_fail "Alt-X did not end the program"
[ "$(e2e_display s '#{alternate_on}')" = 0 ] || e2e_fail "the terminal is still on the alternate screen"
echo "1 passed, 0 failed"
