# The one start of every end-to-end test, and its helpers: a program runs in a detached tmux
# session of 80x25 on a tmux server of the test's own (private socket), and the test reads
# the screen back. A test is run as TEST.sh QELT_BINARY SOURCE_DIR and begins with
#   . "$2/tests/e2e/lib.sh"
# which sets `qelt` (the program, an absolute path), `src` (the source folder) and `work` (a
# scratch folder), stops at the first failing command, and at exit kills the tmux server and
# removes `work` (e2e_cleanup; a test with more to undo traps EXIT itself and calls it).
#   e2e_start NAME COMMAND...      start COMMAND in session NAME (the pane stays when it ends)
#   e2e_send NAME KEYS...          tmux send-keys (key names such as F1, M-x, Up, Enter)
#   e2e_wait_for NAME TEXT [SECS]  wait until the screen shows TEXT (default 10 s)
#   e2e_screen NAME                the screen as plain text
#   e2e_capture NAME               the screen with colours (capture-pane -e)
#   e2e_display NAME FORMAT        tmux display -p, e.g. '#{alternate_on} #{cursor_flag}'
#   e2e_resize NAME COLUMNS ROWS   resize the window
#   e2e_fail MESSAGE               print MESSAGE and end the test as failed

set -euo pipefail
qelt=$(readlink -f "$1")
src=$2
work=$(mktemp -d)

export LC_ALL=C.UTF-8
E2E_SOCKET="qelt-$$"

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_start() {
  local name=$1
  shift
  e2e_tmux new-session -d -s "$name" -x 80 -y 25 "$@" \; set-option -t "$name" remain-on-exit on
}

e2e_send() {
  local name=$1
  shift
  e2e_tmux send-keys -t "$name" "$@"
}

e2e_screen() { e2e_tmux capture-pane -p -t "$1"; }
e2e_capture() { e2e_tmux capture-pane -p -e -t "$1"; }
e2e_display() { e2e_tmux display-message -p -t "$1" "$2"; }
e2e_resize() { e2e_tmux resize-window -t "$1" -x "$2" -y "$3"; }

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_wait_for() {
  local name=$1 text=$2 deadline=$((SECONDS + ${3:-10}))
  until e2e_screen "$name" | grep -qF -- "$text"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "timed out waiting for \"$text\"; the screen shows:" >&2
      e2e_screen "$name" >&2
      return 1
    fi
    sleep 0.05
  done
}

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap e2e_cleanup EXIT
