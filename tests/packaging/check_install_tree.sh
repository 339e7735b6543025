#!/usr/bin/env bash
# check_install_tree.sh CMAKE BUILD-DIR: installs the build into a temporary
# prefix and checks that what a user needs is there and works from there.
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

failed=0
expect() {
  for path in "$@"; do
    if [ ! -e "$prefix/$path" ]; then
      echo "missing from the installed tree: $path"; failed=1
    fi
  done
}

expect bin/menucomp bin/mouse-install bin/menucomp-lsp \
       share/man/man1/menucomp.1.gz share/man/man1/mouse-install.1.gz share/man/man1/menucomp-lsp.1.gz \
       share/kestrix/dosbox/KEYLOG.COM share/kestrix/dosbox/hand_mouse.py share/kestrix/dosbox/mouse_rig.py \
       share/kestrix/VARNEL.COM share/kestrix/ALTDRIVE.COM \
       share/kestrix/examples/plain.pud \
       share/doc/kestrix/README.md share/doc/kestrix/docs/language.md \
       share/doc/kestrix/docs/driver.md share/doc/kestrix/docs/altdrive.md \
       share/doc/kestrix/docs/lsp.md \
       share/vim/vimfiles/ftdetect/pud.vim share/vim/vimfiles/syntax/pud.vim \
       share/vim/vimfiles/ftplugin/pud.vim share/emacs/site-lisp/pud-mode.el
cache="$build/CMakeCache.txt"
if grep -q '^BUILD_TESTING:BOOL=ON' "$cache"; then
  expect share/kestrix/TESTDRV.COM
fi
if [ -x "$build/menuview/menuview" ]; then
  expect bin/menuview share/man/man1/menuview.1.gz
fi
if [ -e "$build/release.img" ]; then
  expect share/kestrix/release.img
fi
# Every file of the release disk, as the build made it.
for file in "$build"/release/*; do
  name=$(basename "$file")
  expect "share/kestrix/release/$name"
  if [ -e "$prefix/share/kestrix/release/$name" ] && ! cmp -s "$file" "$prefix/share/kestrix/release/$name"; then
    echo "installed release file differs: $name"; failed=1
  fi
done
if [ -e "$prefix/bin/install" ]; then
  echo "bin/install is installed: it would hide the system's install(1)"; failed=1
fi
[ "$failed" -eq 0 ] || exit 1
# The manual pages name the paths of this very prefix.
for page in mouse-install menucomp; do
  if ! gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.I $prefix/share/"; then
    echo "$page.1.gz does not name the files under $prefix/share"; exit 1
  fi
done

# The installed programs work on the installed files.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
{ frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'
  frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
  frame '{"jsonrpc":"2.0","method":"exit"}'; } | "$prefix/bin/menucomp-lsp" >"$work/lsp.txt" ||
  { echo "menucomp-lsp did not end cleanly"; cat "$work/lsp.txt"; exit 1; }
grep -q '"id":2,"jsonrpc":"2.0","result":null' "$work/lsp.txt"
"$prefix/bin/mouse-install" --help | grep -q '^usage: mouse-install'
cp "$prefix/share/kestrix/examples/plain.pud" "$work/"
(cd "$work" && "$prefix/bin/menucomp" plain </dev/null >listing.txt) || { cat "$work/listing.txt"; exit 1; }
grep -q 'No Errors' "$work/listing.txt"
mkdir "$work/boot"
(cd "$prefix/share/kestrix/release" && printf ' ' | "$prefix/bin/mouse-install" --drive "B=$work/boot" PLAIN >"$work/install.txt") ||
  { cat "$work/install.txt"; exit 1; }
for file in AUTOEXEC.BAT MOUSE.BAT VARNEL.COM P_PLAIN.COM PLAIN.COM; do
  [ -e "$work/boot/$file" ] || { echo "mouse-install did not write $file"; cat "$work/install.txt"; exit 1; }
done
echo "installed tree complete under a temporary prefix"
