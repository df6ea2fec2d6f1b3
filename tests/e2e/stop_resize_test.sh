#!/usr/bin/env bash
# Stopped, resized and continued: the program reads the terminal's size again when it is
# continued (a window made too small while it was stopped shows the "needs a terminal"
# message, not the page cut short), and storms of resizes, stops and continues from outside
# leave nothing of its screens on the shell's screen after it ends.
. "$2/tests/e2e/lib.sh"
cd "$work"
cp "$src/examples/DEMO.SNA" game.sna

e2e_start shell env PS1='READY$ ' bash --norc --noprofile -i
e2e_wait_for shell 'READY$'

# Ctrl-Z, a smaller window, fg; then the window large again.
e2e_send shell "'$qelt' game.sna" Enter
e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "the main screen did not appear"
e2e_send shell C-z
e2e_wait_for shell 'READY$' || e2e_fail "Ctrl-Z did not stop the program"
e2e_resize shell 60 20
e2e_send shell clear Enter
e2e_wait_for shell 'READY$'
e2e_send shell fg Enter
e2e_wait_for shell "(now 60x20)" 5 || e2e_fail "continued in a 60x20 window, the program did not say it needs 80x25"
e2e_resize shell 80 25
e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "the page did not come back at 80x25"
e2e_send shell M-x
e2e_wait_for shell 'READY$' || e2e_fail "Alt-X did not end the program"

# Storms: resizes, stops and continues from outside, the shell taking the terminal between
# them and the program continued behind it; then fg and Alt-X.
for round in 1 2 3; do
  e2e_send shell clear Enter
  e2e_wait_for shell 'READY$'
  e2e_send shell "'$qelt' game.sna" Enter
  e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "round $round: the main screen did not appear"
  pid=$(pgrep -n -f "^$qelt game.sna" | head -1)
  for i in $(seq 40); do
    e2e_resize shell $((80 + i % 7)) $((25 + i % 5))
    kill -TSTP "$pid" 2>/dev/null || true
    e2e_resize shell $((81 + i % 3)) $((26 + i % 2))
    kill -CONT "$pid" 2>/dev/null || true
    kill -WINCH "$pid" 2>/dev/null || true
  done
  e2e_resize shell 80 25
  sleep 0.3
  # Stopped or not, in front or behind: a last stop leaves the shell at its prompt.
  kill -TSTP "$pid" 2>/dev/null || true
  sleep 0.3
  e2e_send shell clear Enter
  e2e_wait_for shell 'READY$'
  e2e_send shell fg Enter
  e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "round $round: fg did not bring the page back"
  e2e_send shell M-x
  e2e_wait_for shell 'READY$' || e2e_fail "round $round: Alt-X did not end the program"
  sleep 0.3
  [ "$(e2e_display shell '#{alternate_on}')" = 0 ] || e2e_fail "round $round: still on the alternate screen"
  # The shell's screen holds the shell's lines alone.
  if e2e_screen shell | grep -qE 'End Program|Disassembly|[│┌┐└┘─]|^.?[0-9A-F]{4} '; then
    e2e_fail "round $round: pieces of the program's screen are left on the shell's screen:
$(e2e_screen shell)"
  fi
done
echo "1 passed, 0 failed"
