#!/usr/bin/env bash
# A label added with key D shows on the page (colour 15) and in the expanded view, F2 writes
# it beside the snapshot, and after quitting and starting again it is back.
#   annotations_test.sh QELT_BINARY SOURCE_DIR
. "$2/tests/e2e/lib.sh"
# A .SNA file: 27 header bytes, then CALL 9000h at 4000h and zeros to the end of memory.
{
  head -c 27 /dev/zero
  printf '\xcd\x00\x90'
  head -c $((49152 - 3)) /dev/zero
} >"$work/GAME.SNA"

wait_gone() {  # NAME TEXT
  for _ in $(seq 200); do e2e_screen "$1" | grep -qF -- "$2" || return 0; sleep 0.05; done
  e2e_fail "still shown: $2"
}

# The label on the page is drawn in bright white (SGR 97).
label_in_colour_15() { e2e_capture "$1" | grep -q $'\e\[[0-9;]*97[0-9;]*mMySub'; }

e2e_start run1 sh -c "cd '$work' && exec '$qelt' GAME.SNA"
e2e_wait_for run1 "CALL 9000"
e2e_send run1 d
e2e_wait_for run1 "A : Add Address Label"
e2e_send run1 a
e2e_wait_for run1 "Address :"
e2e_send run1 9000 Enter
e2e_send run1 MySub Enter
e2e_wait_for run1 "  9000  MySub"
e2e_send run1 Escape
wait_gone run1 "A : Add Address Label"
e2e_wait_for run1 "CALL MySub"
label_in_colour_15 run1 || e2e_fail "the label on the page is not in colour 15"

e2e_send run1 e
e2e_wait_for run1 "│Label     │Disassembly"
e2e_wait_for run1 "CALL MySub"
e2e_send run1 Escape
e2e_wait_for run1 "F2 : Save"

e2e_send run1 F2
for _ in $(seq 200); do [ -s "$work/GAME.dsc" ] && break; sleep 0.05; done
[ -s "$work/GAME.dsc" ] || e2e_fail "F2 wrote no GAME.dsc"
expected="00900005$(printf MySub | od -An -tx1 | tr -d ' \n')"
[ "$(od -An -tx1 "$work/GAME.dsc" | tr -d ' \n')" = "$expected" ] ||
  e2e_fail "GAME.dsc holds $(od -An -tx1 "$work/GAME.dsc")"

e2e_send run1 M-x
for _ in $(seq 200); do [ "$(e2e_display run1 '#{pane_dead}')" = 1 ] && break; sleep 0.05; done
[ "$(e2e_display run1 '#{pane_dead}')" = 1 ] || e2e_fail "Alt-X did not end the program"

e2e_start run2 sh -c "cd '$work' && exec '$qelt' GAME.SNA"
e2e_wait_for run2 "CALL MySub"
label_in_colour_15 run2 || e2e_fail "the label read back is not in colour 15"
