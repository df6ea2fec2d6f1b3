#!/usr/bin/env bash
# Start-up on a real terminal: its messages, the file picker, the refusal of a .Z80 file
# of another machine.
. "$2/tests/e2e/lib.sh"
cd "$work"

# No snapshot in the folder.
# (The pane is kept alive a little: tmux forgets a dead pane's last lines.)
e2e_start empty sh -c "'$qelt'; sleep 5"
e2e_wait_for empty "No .SNA files in the current directory" || e2e_fail "no message for an empty folder"

# A name that is not there.
e2e_start missing sh -c "'$qelt' nothere; sleep 5"
e2e_wait_for missing "NOTHERE.SNA not found" || e2e_fail "no message for a missing file"
# Both on standard error, as the tools' messages, nothing on standard output.
set +e
"$qelt" nothere >"$work/out.txt" 2>"$work/err.txt"
status=$?
set -e
[ "$status" -eq 1 ] && [ ! -s "$work/out.txt" ] && [ "$(cat "$work/err.txt")" = "qelt: NOTHERE.SNA not found" ] ||
  e2e_fail "a missing file: status $status, out '$(cat "$work/out.txt")', err '$(cat "$work/err.txt")'"

# The picker lists the files; Esc ends the program with the screen cleared.
cp "$src/examples/DEMO.SNA" "$work/one.sna"
cp "$src/examples/DEMO.SNA" "$work/TWO.SNA"
e2e_start picker "$qelt"
e2e_wait_for picker "TWO.SNA" || e2e_fail "the picker does not list TWO.SNA"
e2e_screen picker | grep -qF "one.sna" || e2e_fail "the picker does not list one.sna"
e2e_send picker Right Enter
e2e_wait_for picker "Alt F10 : End Program" || e2e_fail "Enter in the picker did not open the file"
e2e_screen picker | head -1 | grep -qF "ONE" || e2e_fail "the second name was not opened"
e2e_send picker M-x
e2e_start picker2 "$qelt"
e2e_wait_for picker2 "TWO.SNA" || e2e_fail "the picker did not open again"
e2e_send picker2 Escape
deadline=$((SECONDS + 10))
until [ "$(e2e_display picker2 '#{pane_dead}')" = 1 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(e2e_display picker2 '#{pane_dead}')" = 1 ] || e2e_fail "Esc in the picker did not end the program"

# A name given with the .Z80 extension is opened as a .Z80 file without the switch: the
# run works on .Z80 files, so F3 offers them, and beside them what the import reads (a .SNA,
# which is read by its name).
cp "$src/examples/DEMO.Z80" "$work/Demo.z80"
e2e_start named "$qelt" demo.Z80
e2e_wait_for named "Alt F10 : End Program" || e2e_fail "demo.Z80 was not opened"
e2e_screen named | head -1 | grep -qF " DEMO " || e2e_fail "demo.Z80 was not opened: $(e2e_screen named | head -1)"
e2e_send named F3
e2e_wait_for named "Demo.z80" || e2e_fail "F3 after demo.Z80 does not offer .Z80 files"
e2e_screen named | grep -qF "TWO.SNA" || e2e_fail "F3 after demo.Z80 does not offer the .SNA files"
e2e_send named Escape M-x
rm "$work/Demo.z80"

# More than one name is an argument error: status 2 and one line that points to --help.
set +e
"$qelt" one.sna TWO.SNA >/dev/null 2>"$work/err.txt"
status=$?
set -e
[ "$status" -eq 2 ] || e2e_fail "two names: status $status"
head -1 "$work/err.txt" | grep -qF "qelt: more than one snapshot name: 'one.sna', 'TWO.SNA'" ||
  e2e_fail "two names: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -qF '(qelt --help shows the usage)' "$work/err.txt" ||
  e2e_fail "two names: not one line that points to --help: $(cat "$work/err.txt")"

# A .Z80 of a 128K machine is refused with the box, then the picker is offered.
if [ -f "$src/../shared/corpus/P128.Z80" ]; then
  cp "$src/../shared/corpus/P128.Z80" "$work/big.z80"
  cp "$src/examples/DEMO.Z80" "$work/demo.z80"
  e2e_start refuse "$qelt" /Z80 big
  e2e_wait_for refuse "Sorry, QELT will currently only read 48K version 2 files" ||
    e2e_fail "no refusal box"
  e2e_wait_for refuse "demo.z80" 6 || e2e_fail "the picker was not offered after the refusal"
  # A key pressed during the wait: the box is gone all the same once the picker shows.
  e2e_start refuse2 "$qelt" /Z80 big
  e2e_wait_for refuse2 "Sorry, QELT will currently only read 48K version 2 files" || e2e_fail "no refusal box"
  e2e_send refuse2 Right
  e2e_wait_for refuse2 "demo.z80" 6 || e2e_fail "the picker was not offered after a key in the wait"
  sleep 0.3
  ! e2e_screen refuse2 | grep -qF "Information" || e2e_fail "the refusal box stayed over the picker"
  ! e2e_capture refuse2 | grep -qF $'\e[46m' || e2e_fail "cyan cells of the box stayed over the picker"
fi
echo "1 passed, 0 failed"
