#!/usr/bin/env bash
# Pictures in half blocks, as tmux shows them: the UDG page with a letter over every graphic,
# the screen viewer's full-size views that Enter turns to and the arrow keys move over, each
# saying on the last row which keys do what, and Esc back to the main screen.
. "$2/tests/e2e/lib.sh"
cp "$src/examples/DEMO.SNA" "$work/"
chmod u+w "$work"/*
cd "$work"

e2e_start s env QELT_PICTURES=blocks "$qelt" DEMO.SNA
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "the main screen did not appear"

e2e_send s g
e2e_wait_for s "User-defined graphics, a block for each pixel.   Esc: back" || e2e_fail "no UDG page in cells"
e2e_screen s | sed -n 2p | grep -q "^A         B         C" || e2e_fail "the letters do not stand over the graphics"
e2e_send s Escape
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "Esc did not leave the UDG page"

e2e_send s x
e2e_wait_for s "The whole screen.   Enter: full size in braille   Esc: back" || e2e_fail "no whole screen"
e2e_send s Enter
e2e_wait_for s "Full size in braille.   Arrows: move" || e2e_fail "Enter did not turn to braille"
before=$(e2e_screen s)
e2e_send s Right
deadline=$((SECONDS + 5))
until [ "$(e2e_screen s)" != "$before" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
[ "$(e2e_screen s)" != "$before" ] || e2e_fail "Right did not move the window"
e2e_send s Enter
e2e_wait_for s "Full size in half blocks.   Arrows: move" || e2e_fail "Enter did not turn to half blocks"
e2e_send s Escape
e2e_wait_for s "Alt F10 : End Program" || e2e_fail "Esc did not leave the screen viewer"
e2e_send s M-x
echo "1 passed, 0 failed"
