#!/usr/bin/env bash
# The description file changed by another program while the browser has it open: F2 asks
# before it writes, and Merge keeps the other program's labels beside the browser's own.
#   description_changed_test.sh QELT_BINARY SOURCE_DIR
set -euo pipefail
qelt=$(realpath "$1")
src=$2
. "$src/tests/e2e/lib.sh"
work=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$work"' EXIT
cd "$work"
cp "$src/examples/DEMO.SNA" game.sna
printf 'b $9000 table\n@ $9000 label=OTHER\n' >first.ctl
printf 'b $A000 more\n@ $A000 label=THEIRS\n' >second.ctl
"$qelt" --import-ctl first.ctl game.sna >/dev/null

e2e_start run sh -c "cd '$work' && exec '$qelt' game.sna"
e2e_wait_for run "Alt F10 : End Program"
# A label of the browser's own, added with key D.
e2e_send run d
e2e_wait_for run "A : Add Address Label"
e2e_send run a
e2e_wait_for run "Address :"
e2e_send run 8000 Enter
e2e_send run MINE Enter
e2e_wait_for run "  8000  MINE"
e2e_send run Escape
for _ in $(seq 200); do e2e_screen run | grep -qF "A : Add Address Label" || break; sleep 0.05; done
e2e_wait_for run "F2 : Save"
# Another program adds its labels meanwhile.
"$qelt" --import-ctl second.ctl game.sna >/dev/null
e2e_send run F2
e2e_wait_for run "GAME.DSC was changed on disk" || e2e_fail "F2 wrote over the file without asking"
e2e_wait_for run "Please press M, O or K"
e2e_send run m
e2e_wait_for run "Saved game.sna and game.dsc" || e2e_fail "no note after the merge"
labels=$("$qelt" --list labels game.sna)
for l in OTHER THEIRS MINE; do
  grep -q "$l" <<<"$labels" || e2e_fail "the label $l is not in the description file: $labels"
done
e2e_send run M-x
echo "1 passed, 0 failed"
