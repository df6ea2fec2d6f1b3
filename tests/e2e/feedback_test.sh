#!/usr/bin/env bash
# After F2 and after a report a note under the key help says what was written, in colour,
# until the next key.
. "$2/tests/e2e/lib.sh"
cp "$src/examples/DEMO.SNA" "$work/GAME.SNA"
chmod u+w "$work/GAME.SNA"
cd "$work"

row() { e2e_screen s | sed -n "${1}p"; }

e2e_start s "$qelt" GAME.SNA
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "the main screen did not appear"
before=$(e2e_capture s)

e2e_send s F2
e2e_wait_for s "Saved GAME.SNA" || e2e_fail "no note after F2: $(row 21)"
row 21 | grep -qF "│Saved GAME.SNA                    │" || e2e_fail "F2's note: $(row 21)"
# Light green (92) on black (40).
e2e_capture s | sed -n 21p | grep -q $'\e\\[92m.*Saved GAME.SNA' || e2e_fail "the note is not green: $(e2e_capture s | sed -n 21p)"
e2e_send s q
deadline=$((SECONDS + 10))
until [ "$(e2e_capture s)" = "$before" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(e2e_capture s)" = "$before" ] || e2e_fail "the note stayed after the next key: $(row 21)"

e2e_send s o
e2e_wait_for s "F10 : Generate file" || e2e_fail "the options screen did not open"
e2e_send s F10
e2e_wait_for s "Wrote GAME.dis" || e2e_fail "no note after the report: $(row 21)"
size=$(stat -c %s GAME.dis)
row 21 | grep -qF "Wrote GAME.dis ($size bytes)" || e2e_fail "the report's note: $(row 21), the file has $size bytes"
e2e_send s M-x
deadline=$((SECONDS + 10))
until [ "$(e2e_display s '#{pane_dead}')" = 1 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(e2e_display s '#{pane_dead}')" = 1 ] || e2e_fail "Alt-X did not end the program"
echo "1 passed, 0 failed"
