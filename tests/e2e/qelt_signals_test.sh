#!/usr/bin/env bash
# The program itself, ended by a signal or suspended, leaves the terminal as it found it;
# a window made too small shows the message and the screen comes back.
. "$2/tests/e2e/lib.sh"
cd "$work"

for sig in TERM INT HUP SEGV; do
  name="sig$sig"
  cp "$src/examples/DEMO.SNA" "$work/$name.sna"
  e2e_start "$name" env ASAN_OPTIONS=handle_segv=0 sh -c "ulimit -c 0; '$qelt' $name.sna; echo \"STATUS \$?\"; stty -a > stty.$sig; echo ENDED; exec sleep 600"
  e2e_wait_for "$name" "Alt F10 : End Program" || e2e_fail "SIG$sig: the main screen did not appear"
  pid=$(pgrep -n -f "^$qelt $name.sna" | head -1)  # the program, not the shell that started it
  [ -n "$pid" ] || e2e_fail "SIG$sig: no process"
  kill "-$sig" "$pid"
  e2e_wait_for "$name" ENDED || e2e_fail "SIG$sig: the program did not end"
  [ "$(e2e_display "$name" '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    e2e_fail "SIG$sig: alternate screen / cursor not restored"
  grep -qE '(^| )echo( |;|$)' "stty.$sig" || e2e_fail "SIG$sig: echo is off"
  grep -qE '(^| )icanon( |;|$)' "stty.$sig" || e2e_fail "SIG$sig: the terminal is still raw"
  e2e_screen "$name" | grep -qx "STATUS $((128 + $(kill -l "$sig")))" || e2e_fail "SIG$sig: wrong status"
done

# Ctrl-Z and fg redraw the page; a window too small shows the message, then the page again.
cp "$src/examples/DEMO.SNA" "$work/shell.sna"
e2e_start shell env PS1='READY$ ' bash --norc --noprofile -i
e2e_wait_for shell 'READY$'
e2e_send shell "'$qelt' shell.sna" Enter
e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "the main screen did not appear"
e2e_send shell C-z
e2e_wait_for shell "Stopped" || e2e_fail "Ctrl-Z did not stop the program"
[ "$(e2e_display shell '#{alternate_on}')" = 0 ] || e2e_fail "stopped, but still on the alternate screen"
e2e_send shell fg Enter
e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "fg did not redraw the page"
e2e_resize shell 70 20
e2e_wait_for shell "qelt needs a terminal of at least 80x25 (now 70x20)" || e2e_fail "no message for a small window"
e2e_resize shell 80 25
e2e_wait_for shell "Alt F10 : End Program" || e2e_fail "the page did not come back"
e2e_send shell M-x
e2e_wait_for shell 'READY$' || e2e_fail "Alt-X did not end the program"
echo "1 passed, 0 failed"
