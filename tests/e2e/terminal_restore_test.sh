#!/usr/bin/env bash
# The terminal comes back as it was whatever ends the program; Ctrl-Z and fg, and a window
# too small, are survived. Drives tools/term_probe.cpp, which holds the terminal as qelt does.
#   terminal_restore_test.sh QELT_BINARY SOURCE_DIR
. "$2/tests/e2e/lib.sh"
probe="$(dirname "$1")/tools/qelt_term_probe"
[ -x "$probe" ] || e2e_fail "the probe is not built: $probe"

expect_state() {  # NAME EXPECTED WHEN
  local state
  state=$(e2e_display "$1" '#{alternate_on} #{cursor_flag}')
  [ "$state" = "$2" ] || e2e_fail "$3: alternate screen and cursor shown are \"$state\", not \"$2\""
}

expect_echo() {  # STTY_OUTPUT WHEN
  grep -qE '(^| )echo( |;|$)' "$1" || e2e_fail "$2: echo is off: $(cat "$1")"
  grep -qE '(^| )icanon( |;|$)' "$1" || e2e_fail "$2: the terminal is still raw: $(cat "$1")"
}

# Killed by a signal. The probe runs under a plain sh, so that stty afterwards reports just
# what the probe left behind (an interactive shell would mend the modes itself).
for sig in TERM INT HUP SEGV; do
  name="sig$sig"
  rm -f "$work/pid"
  # (AddressSanitizer would report the SIGSEGV itself and exit with its own status.)
  e2e_start "$name" env ASAN_OPTIONS=handle_segv=0 sh -c "ulimit -c 0; '$probe' '$work/pid'; echo \"STATUS \$?\"; stty -a > '$work/stty.$sig'; echo PROBE-ENDED; exec sleep 600"
  e2e_wait_for "$name" "PROBE READY"
  for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.05; done
  expect_state "$name" "1 0" "SIG$sig, before"
  kill "-$sig" "$(cat "$work/pid")"
  e2e_wait_for "$name" PROBE-ENDED
  expect_state "$name" "0 1" "SIG$sig, after"
  expect_echo "$work/stty.$sig" "SIG$sig"
  status=$((128 + $(kill -l "$sig")))
  e2e_screen "$name" | grep -qx "STATUS $status" || e2e_fail "SIG$sig: exit status is not $status: $(e2e_screen "$name")"
done

# In an interactive shell: keys, Ctrl-Z and fg, a window made too small, then q.
name=shell
e2e_start "$name" env PS1='READY$ ' bash --norc --noprofile -i
e2e_wait_for "$name" 'READY$'
e2e_send "$name" "'$probe'" Enter
e2e_wait_for "$name" "PROBE READY"
expect_state "$name" "1 0" "started"
e2e_capture "$name" | grep -q $'\e\[[0-9;]*44m' || e2e_fail "no blue background in: $(e2e_capture "$name")"
e2e_screen "$name" | grep -q '╔═ PROBE READY ═╗' || e2e_fail "box characters are wrong: $(e2e_screen "$name")"

for pair in "F1:KEY F1" "F10:KEY F10" "M-x:KEY Alt-X" "M-F10:KEY Alt-F10" "M-a:KEY Alt-A" "M-n:KEY Alt-N" \
            "Up:KEY Up" "Left:KEY Left" "Home:KEY Home" "End:KEY End" "PPage:KEY PgUp" "NPage:KEY PgDn" \
            "IC:KEY Ins" "DC:KEY Del" "BSpace:KEY Backspace" "Enter:KEY Enter" "Escape:KEY Esc"; do
  e2e_send "$name" "${pair%%:*}"
  e2e_wait_for "$name" "${pair#*:}" 5 || e2e_fail "key ${pair%%:*}"
  e2e_send "$name" z
  e2e_wait_for "$name" "KEY z" 5
done

e2e_send "$name" C-z
e2e_wait_for "$name" "Stopped"
expect_state "$name" "0 1" "stopped"
e2e_send "$name" "fg" Enter
e2e_wait_for "$name" "PROBE READY"
expect_state "$name" "1 0" "continued"
e2e_screen "$name" | grep -q "KEY z" || e2e_fail "not redrawn after fg: $(e2e_screen "$name")"

e2e_resize "$name" 70 20
e2e_wait_for "$name" "qelt needs a terminal of at least 80x25 (now 70x20)"
e2e_send "$name" F1
e2e_resize "$name" 80 25
e2e_wait_for "$name" "PROBE READY"
e2e_screen "$name" | grep -q "KEY z" || e2e_fail "a key pressed while too small was not dropped: $(e2e_screen "$name")"

e2e_send "$name" q
e2e_wait_for "$name" 'READY$'
expect_state "$name" "0 1" "after q"
e2e_send "$name" "stty -a > '$work/stty.q'" Enter
for _ in $(seq 100); do [ -s "$work/stty.q" ] && break; sleep 0.05; done
expect_echo "$work/stty.q" "after q"
echo "terminal restore: ok"
