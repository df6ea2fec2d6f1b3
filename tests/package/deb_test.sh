#!/usr/bin/env bash
# The Debian package: cpack builds it from the build tree into a scratch folder, dpkg -x
# unpacks it into a scratch root, and the program and its manual page are looked at there.
#   deb_test.sh BUILD_DIR VERSION [static|shared]
# The program links the C library shared and the C++ runtime in (static); a
# sanitizer build links the C++ runtime shared too (the sanitizers' runtimes need it so).
set -euo pipefail
build="$1"
version="$2"
linking="${3:-static}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not build the package"; }
debs=("$scratch"/out/qelt_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one qelt_*.deb, found: ${debs[*]}"
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qelt ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "qelt developers <qelt@localhost>" ] || fail "Maintainer is '$(field Maintainer)'"
# Depends: what dpkg-shlibdeps finds the program linked with (the C library), with no upper
# bound, and by name the zlib, PNG, libspectrum, bzip2 and libz80ex libraries that the
# program opens when it unpacks gzip data, draws a picture, imports a snapshot or runs a
# machine.
depends="$(field Depends)"
for lib in libc6 libpng16-16 zlib1g libspectrum8 libbz2-1.0 libz80ex1; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[[ "$depends" != *"<<"* ]] || fail "Depends holds a library below a version: $depends"
[[ "$depends" != *libstdc++* ]] || [ "$linking" = shared ] || fail "Depends names the C++ runtime: $depends"

root="$scratch/root"
dpkg -x "$deb" "$root"
[ -x "$root/usr/bin/qelt" ] || fail "no usr/bin/qelt in the package"
got="$("$root/usr/bin/qelt" --version)"
[ "$got" = "qelt $version" ] || fail "qelt --version printed '$got'"

man="$root/usr/share/man/man1/qelt.1.gz"
[ -f "$man" ] || fail "no usr/share/man/man1/qelt.1.gz in the package"
zcat "$man" | grep '^\.TH QELT 1' >/dev/null || fail "the manual page has no .TH QELT 1 line"
if command -v groff >/dev/null; then
  warnings="$(zcat "$man" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
fi
for f in usr/share/doc/qelt/examples/DEMO.SNA usr/share/doc/qelt/README.md; do
  [ -f "$root/$f" ] || fail "no $f in the package"
done
# The packaged program reads the packaged demo.
(cd "$root/usr/share/doc/qelt/examples" && "$root/usr/bin/qelt" --list memmap DEMO.SNA) >"$scratch/memmap"
[ "$(wc -l <"$scratch/memmap")" -eq 16 ] || fail "qelt --list memmap DEMO.SNA did not print 16 lines"
# At start only what the program is linked with is loaded (the C library), never the C++
# runtime but in a shared build; zlib when gzip or zip data is unpacked, libpng when a
# picture is written, libspectrum when a snapshot is imported, libz80ex when a machine runs.
needed="$(objdump -p "$root/usr/bin/qelt" | awk '$1 == "NEEDED" {print $2}' | tr '\n' ' ')"
for lib in libz libpng libspectrum libz80ex; do
  [[ "$needed" != *"$lib"* ]] || fail "the program loads $lib at start: $needed"
done
if [ "$linking" = static ]; then
  for lib in libstdc++ libgcc_s; do
    [[ "$needed" != *"$lib"* ]] || fail "the program loads $lib at start: $needed"
  done
fi
(cd "$scratch" && "$root/usr/bin/qelt" --screen screen.png "$root/usr/share/doc/qelt/examples/DEMO.SNA") ||
  fail "qelt --screen did not write a picture"
[ "$(head -c 8 "$scratch/screen.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "qelt --screen wrote no PNG file"
# libspectrum too, when a snapshot is imported (the program then goes on to open it on the
# screen, which it cannot do here).
"$root/usr/bin/qelt" --import "$root/usr/share/doc/qelt/examples/DEMO.SNA" -o "$scratch/imported.z80" \
  </dev/null >"$scratch/import.log" 2>&1 || true
[ -f "$scratch/imported.z80" ] || { cat "$scratch/import.log" >&2; fail "qelt --import wrote nothing"; }
cmp -s <("$root/usr/bin/qelt" --list sysvars "$scratch/imported.z80") \
  <("$root/usr/bin/qelt" --list sysvars "$root/usr/share/doc/qelt/examples/DEMO.SNA") ||
  fail "the imported snapshot does not list its system variables as the demo does"
echo "ok"
