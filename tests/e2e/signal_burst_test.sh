#!/usr/bin/env bash
# Bursts of SIGTSTP and SIGCONT, then a normal exit: the terminal ends with the settings it
# had at the start. Twice: qelt alone in its window's process group (as with `xterm -e qelt`,
# where a stop is not carried out), and run from a shell with job control (where it is).
. "$2/tests/e2e/lib.sh"
cd "$work"

burst() {  # PID COUNT
  for _ in $(seq "$2"); do
    kill -TSTP "$1" 2>/dev/null || true
    kill -CONT "$1" 2>/dev/null || true
  done
}

expect_cooked() {  # STTY_OUTPUT WHEN
  grep -qE '(^| )echo( |;|$)' "$1" || e2e_fail "$2: echo is off: $(cat "$1")"
  grep -qE '(^| )icanon( |;|$)' "$1" || e2e_fail "$2: the terminal is still raw: $(cat "$1")"
  grep -qE '(^| )icrnl( |;|$)' "$1" || e2e_fail "$2: icrnl is off: $(cat "$1")"
  grep -qE '(^| )opost( |;|$)' "$1" || e2e_fail "$2: opost is off: $(cat "$1")"
}

# Alone in the window's process group: sh without job control runs it, so the group has no
# shell that could continue it and the kernel drops every stop.
for run in 1 2 3; do
  name="own$run"
  cp "$src/examples/DEMO.SNA" "$name.sna"
  e2e_start "$name" sh -c "'$qelt' $name.sna; echo \"STATUS \$?\"; stty -a > stty.$name; echo ENDED; exec sleep 600"
  e2e_wait_for "$name" "Alt F10 : End Program" || e2e_fail "$name: the main screen did not appear"
  pid=$(pgrep -n -f "^$qelt $name.sna" | head -1)  # the program, not the shell that started it
  burst "$pid" 200
  e2e_wait_for "$name" "Alt F10 : End Program" || e2e_fail "$name: the page is gone after the burst"
  e2e_send "$name" M-x
  e2e_wait_for "$name" ENDED || e2e_fail "$name: Alt-X did not end the program"
  e2e_screen "$name" | grep -qx "STATUS 0" || e2e_fail "$name: exit status is not 0: $(e2e_screen "$name")"
  expect_cooked "stty.$name" "$name"
done

# From an interactive shell: the stops are carried out and the shell takes the terminal
# between them; a last stop, then fg, then Alt-X.
cp "$src/examples/DEMO.SNA" burst.sna
e2e_start shell env PS1='READY$ ' bash --norc --noprofile -i
e2e_wait_for shell 'READY$'
e2e_send shell "stty -a > stty.before" Enter
e2e_send shell "'$qelt' burst.sna" Enter
e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "shell: the main screen did not appear"
pid=$(pgrep -n -f "^$qelt burst.sna" | head -1)
burst "$pid" 100
# The shell may have taken the terminal between two signals and the program may have been
# in front or behind at each: a last stop, whatever came before, leaves the job stopped
# with the shell at its prompt.
sleep 0.3
kill -TSTP "$pid"
for _ in $(seq 100); do
  [ "$(sed -n 's/^State:\t\(.\).*/\1/p' "/proc/$pid/status")" = T ] && break
  sleep 0.05
done
[ "$(sed -n 's/^State:\t\(.\).*/\1/p' "/proc/$pid/status")" = T ] || e2e_fail "shell: the last stop did not stop the program"
sleep 0.3
[ "$(e2e_display shell '#{alternate_on}')" = 0 ] || e2e_fail "shell: stopped, but still on the alternate screen"
[ "$(e2e_display shell '#{mouse_any_flag} #{mouse_sgr_flag}')" = "0 0" ] || e2e_fail "shell: stopped, but the mouse is still taken"
e2e_send shell clear Enter
e2e_wait_for shell 'READY$'
e2e_send shell fg Enter
e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "shell: fg did not bring the page back"
[ "$(e2e_display shell '#{mouse_sgr_flag}')" = 1 ] || e2e_fail "shell: fg did not take the mouse again"
e2e_send shell M-x
e2e_wait_for shell 'READY$' || e2e_fail "shell: Alt-X did not end the program"
e2e_send shell "stty -a > stty.after" Enter
for _ in $(seq 100); do [ -s stty.after ] && break; sleep 0.05; done
expect_cooked stty.after "shell"
echo "1 passed, 0 failed"
