#!/usr/bin/env bash
# Every screen opened from the main screen gives it back exactly as it was, colours
# included, once the screen is left: the viewers and tools the main loop saves the screen
# for, the search and multi-compare screens that redraw it, and the view-mode prompt.
. "$2/tests/e2e/lib.sh"
cp "$src/examples/DEMO.SNA" "$src/examples/DEMO.dsc" "$work/"
chmod u+w "$work"/*
cd "$work"

# Wait until the coloured screen is (or, with "not", is no longer) the one given.
wait_screen() {
  local want=$1 text=$2 deadline=$((SECONDS + 10))
  while :; do
    local now
    now=$(e2e_capture s)
    if [ "$want" = is ] && [ "$now" = "$text" ]; then return 0; fi
    if [ "$want" = not ] && [ "$now" != "$text" ]; then return 0; fi
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

e2e_start s env QELT_PICTURES=blocks "$qelt" DEMO.SNA
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "the main screen did not appear"
# A page with labels and ROM addresses, so that their colours are part of what is compared.
e2e_send s j f 0 0 0 Enter
e2e_wait_for s "│F000│" || e2e_fail "J f000 did not jump"
e2e_wait_for s "LD   DE,message1" || e2e_fail "the label of F040 is not shown"

# key, then the key that leaves the screen (Enter: the converter ends on an empty line; A:
# the view-mode prompt is answered with the mode already in force).
for step in b:Escape l:Escape y:Escape m:Escape e:Escape z:Escape h:Enter d:Escape \
  o:Escape g:Escape x:Escape s:Escape c:Escape v:a; do
  key=${step%%:*}
  leave=${step#*:}
  before=$(e2e_capture s)
  e2e_send s "$key"
  wait_screen not "$before" || e2e_fail "key $key opened nothing"
  e2e_send s "$leave"
  wait_screen is "$before" || {
    diff <(echo "$before" | cat -v) <(e2e_capture s | cat -v) >&2 || true
    e2e_fail "the main screen is not the same after $key and $leave"
  }
  [ "$(e2e_display s '#{cursor_flag}')" = 0 ] || e2e_fail "the cursor is visible after $key"
done

[ "$(e2e_display s '#{pane_dead}')" = 0 ] || e2e_fail "the program ended"
echo "1 passed, 0 failed"
