#!/usr/bin/env bash
# The README's pictures in docs/ are what the program draws today: qelt_render_screens
# draws them again into a scratch folder and they must match byte for byte.
#   pictures_test.sh RENDER_TOOL SOURCE_DIR
set -euo pipefail
tool="$1"
src="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
"$tool" "$src/examples/DEMO.SNA" "$scratch" >/dev/null || status=$?
if [ "$status" -eq 3 ]; then
  echo "no console font installed: skipped"
  exit 77
fi
[ "$status" -eq 0 ] || exit 1
stale=()
for f in main-screen.png basic-lister.png screen-viewer.png; do
  cmp -s "$scratch/$f" "$src/docs/$f" || stale+=("docs/$f")
done
if [ ${#stale[@]} -gt 0 ]; then
  echo "FAIL: ${stale[*]} no longer show the screens; run" >&2
  echo "  cmake --build <build> --target qelt_docs_pictures" >&2
  echo "and commit the pictures." >&2
  exit 1
fi
echo "ok"
