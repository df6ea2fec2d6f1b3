#!/usr/bin/env bash
# The mouse through tmux with its `mouse` option on: the program asks for button events in
# the SGR form; the wheel scrolls the page, a click on a row makes it the top row, a click on
# the key help runs that command; the modes are left on exit; QELT_MOUSE=0 asks for none.
# The events are typed into a tmux client that is attached to the program's session, so
# that tmux itself turns them into the reports the program reads.
. "$2/tests/e2e/lib.sh"
outer() { tmux -L "$E2E_SOCKET-outer" -f /dev/null "$@"; }
trap 'outer kill-server >/dev/null 2>&1 || true; e2e_cleanup' EXIT
cp "$src/examples/DEMO.SNA" "$work/GAME.SNA"
cd "$work"

row() { e2e_screen s | sed -n "${1}p"; }
# A mouse report as a terminal sends it, typed into the client: button, column, row.
mouse() { outer send-keys -t client -l $'\e'"[<$1;$2;$3M"$'\e'"[<$1;$2;$3m"; }

e2e_start s "$qelt" GAME.SNA
e2e_tmux set-option -g mouse on
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "the main screen did not appear"
[ "$(e2e_display s '#{mouse_button_flag} #{mouse_sgr_flag}')" = "1 1" ] ||
  e2e_fail "button events in the SGR form are not on: $(e2e_display s '#{mouse_button_flag} #{mouse_sgr_flag}')"
outer new-session -d -s client -x 80 -y 26 \
  "TERM=xterm-256color tmux -L '$E2E_SOCKET' -f /dev/null attach -t s"
sleep 0.5

# The wheel: down three times, up once.
mouse 65 10 10
mouse 65 10 10
mouse 65 10 10
mouse 64 10 10
e2e_wait_for s "│4002│" || e2e_fail "the wheel did not scroll"
row 4 | grep -q "^│4002│" || e2e_fail "after the wheel row 4 is $(row 4)"
# A click on row 12 makes it the top row.
want=$(row 12 | sed 's/^│\([0-9A-F]*\)│.*/\1/')
mouse 0 10 12
e2e_wait_for s "│$want│" || true
row 4 | grep -q "^│$want│" || e2e_fail "a click on row 12 ($want) did not make it the top row: $(row 4)"
# A click on "Y : Show System Variables" opens the viewer; the wheel scrolls its list.
mouse 0 50 15
e2e_wait_for s "│ │" 5 || true
first=$(row 2)
mouse 65 10 10
deadline=$((SECONDS + 5))
until [ "$(row 2)" != "$first" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(row 2)" != "$first" ] || e2e_fail "the wheel did not scroll the system variables: $(row 2)"
e2e_send s Escape
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "Esc did not leave the system variables"

e2e_send s M-x
deadline=$((SECONDS + 10))
until [ "$(e2e_display s '#{pane_dead}')" = 1 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(e2e_display s '#{pane_dead}')" = 1 ] || e2e_fail "Alt-X did not end the program"
[ "$(e2e_display s '#{mouse_any_flag} #{mouse_sgr_flag}')" = "0 0" ] || e2e_fail "the mouse modes are still on after the exit"

# QELT_MOUSE=0: no mouse modes.
e2e_start off env QELT_MOUSE=0 "$qelt" GAME.SNA
e2e_wait_for off "Alt F10 : End Program" || e2e_fail "QELT_MOUSE=0: the main screen did not appear"
[ "$(e2e_display off '#{mouse_any_flag} #{mouse_sgr_flag}')" = "0 0" ] || e2e_fail "QELT_MOUSE=0 still takes the mouse"
e2e_send off M-x
echo "1 passed, 0 failed"
