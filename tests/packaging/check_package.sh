#!/usr/bin/env bash
# check_package.sh CPACK BUILD-DIR LINTIAN: makes the Debian package of the
# build with cpack -G DEB, checks its fields and its contents (everything
# under /usr: the three programs, the DOS files, the release disk as the
# build made it, the documents, the compressed manual pages naming /usr),
# runs the programs of the package extracted into a directory of its own
# (mouse-install finding the release beside itself), and runs lintian on
# it: any error or warning fails.
set -euo pipefail
cpack=$1
build=$2
lintian=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cpack" -G DEB -B "$root/out" --config "$build/CPackConfig.cmake" >"$root/cpack.log" 2>&1 ||
  { cat "$root/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$root"/out/kestrix_*.deb)

[ "$(dpkg-deb -f "$deb" Package)" = kestrix ] || fail "the package is not called kestrix"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  case "$depends" in *"$library"*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$root/contents"
if grep -v '^usr/' "$root/contents"; then fail "files outside /usr"; fi
expected=(usr/bin/menucomp usr/bin/mouse-install usr/bin/menucomp-lsp
          usr/share/man/man1/menucomp.1.gz usr/share/man/man1/mouse-install.1.gz usr/share/man/man1/menucomp-lsp.1.gz
          usr/share/kestrix/VARNEL.COM usr/share/kestrix/ALTDRIVE.COM
          usr/share/kestrix/dosbox/KEYLOG.COM usr/share/kestrix/dosbox/hand_mouse.py
          usr/share/kestrix/examples/plain.pud
          usr/share/doc/kestrix/copyright usr/share/doc/kestrix/changelog.gz usr/share/doc/kestrix/README.md
          usr/share/doc/kestrix/docs/language.md)
if [ -x "$build/menuview/menuview" ]; then expected+=(usr/bin/menuview usr/share/man/man1/menuview.1.gz); fi
for file in "$build"/release/*; do expected+=("usr/share/kestrix/release/$(basename "$file")"); done
for path in "${expected[@]}"; do
  grep -qx "$path" "$root/contents" || fail "the package lacks /$path"
done

# The package's programs, run from where it was extracted.
dpkg-deb -x "$deb" "$root/tree"
usr=$root/tree/usr
for file in "$build"/release/*; do
  cmp -s "$file" "$usr/share/kestrix/release/$(basename "$file")" || fail "release file $(basename "$file") differs"
done
gzip -dc "$usr/share/man/man1/mouse-install.1.gz" | grep -q '^\.I /usr/share/kestrix/release$' ||
  fail "mouse-install.1 does not name /usr/share/kestrix/release"
mkdir "$root/work"
cd "$root/work"
cp "$usr/share/kestrix/examples/plain.pud" .
"$usr/bin/menucomp" plain </dev/null >plain.lst || { cat plain.lst; fail "menucomp plain"; }
if [ -x "$usr/bin/menuview" ]; then
  "$usr/bin/menuview" PLAIN.COM >plain.view || fail "menuview PLAIN.COM"
fi
mformat -C -f 1440 -i boot.img ::
printf x | "$usr/bin/mouse-install" --menus PLAIN=PLAIN.COM --drive A=boot.img A: >install.out 2>&1 ||
  { cat install.out; fail "mouse-install from the package"; }
mtype -i boot.img ::P_PLAIN.COM | cmp -s - PLAIN.COM || fail "P_PLAIN.COM on the image is not the compiled PLAIN.COM"
mtype -i boot.img ::PLAIN.COM | cmp -s - "$usr/share/kestrix/release/PLAIN.COM" || fail "PLAIN.COM is not the package's"
fsck.fat -n boot.img >/dev/null || fail "fsck.fat -n"

# lintian as a user would run it; running as root it says so on standard error.
"$lintian" --fail-on error,warning "$deb" 2>"$root/lintian.err" || { cat "$root/lintian.err"; fail "lintian"; }
echo "the package $(basename "$deb") holds what it should and works where it was extracted"
