#!/usr/bin/env bash
# check_relocated_tree.sh CMAKE BUILD-DIR [ROAD-CASES RIG-TOOLS]: the user's
# own-menu road from an installed tree that was moved after installing.
# Installs the build into a prefix of its own, moves the whole tree
# elsewhere, and from a third directory: compiles menus for a program called
# WP and one called EDIT with the installed menucomp, looks at one with the
# installed menuview, installs both with the installed mouse-install (no
# --release: it finds the release beside itself) onto a fresh 1.44 MB image,
# and checks the image with fsck.fat -n, mdir and mtype; the build tree's
# mouse-install finds build/release in the same way. With ROAD-CASES
# (tests/road/road_cases.py) and the rig's DOS programs, the same two
# programs go onto a fresh image in headless DOSBox, and EDIT's menus type
# into the application. The DOSBox 0.74 road's helpers must be there too.
set -euo pipefail
cmake=$1
build=$2
roadCases=${3:-}
rigTools=${4:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$root/installed" >/dev/null
mv "$root/installed" "$root/moved"
tree=$root/moved
work=$root/elsewhere
mkdir "$work"
cd "$work"

for name in WP EDIT; do
  cat >"$name.PUD" <<PUD
; $name.PUD: menus for $name
comment ("$name menus loaded: right button for the menu.")
Arrows: cursor (left ([left]) right ([right]) up ([up]) down ([down]))
Enter:  button (keys ([enter]))
Popup:  button (menu (Main))
mouse (left (Enter), right (Popup), cursor (Arrows))
Main: menu (
    title ("$name")
    item ("Save",  keys ([f10]))
    item ("Help",  keys ([f1]))
)
PUD
  "$tree/bin/menucomp" "$name" </dev/null >"$name.lst" || { cat "$name.lst"; fail "menucomp $name"; }
done
if [ -x "$tree/bin/menuview" ]; then
  "$tree/bin/menuview" WP.COM >wp.view || fail "menuview WP.COM"
  grep -q 'Save' wp.view || { cat wp.view; fail "menuview does not show WP's menu"; }
fi

mformat -C -f 1440 -i boot.img ::
printf x | "$tree/bin/mouse-install" --menus WP=WP.COM --drive A=boot.img A: >wp.out 2>wp.err ||
  { cat wp.out wp.err; fail "mouse-install --menus WP"; }
grep -qx 'Installation of WP complete' wp.out || { cat wp.out; fail "WP not complete"; }
grep -qx "mouse-install: P_WP.COM comes from your own menu program WP.COM, in place of the release's WP menus (MOUSE WP starts it)" wp.err ||
  { cat wp.err; fail "no note of the own WP program"; }
printf x | "$tree/bin/mouse-install" --menus edit=EDIT.COM --drive A=boot.img A: /2 >edit.out 2>edit.err ||
  { cat edit.out edit.err; fail "mouse-install --menus edit"; }
grep -qx 'Installation of EDIT complete' edit.out || { cat edit.out; fail "EDIT not complete"; }

fsck.fat -n boot.img >fsck.txt || { cat fsck.txt; fail "fsck.fat -n"; }
listed=$(mdir -b -i boot.img :: | sort | tr '\n' ' ')
expected="::/AUTOEXEC.BAT ::/AUTOEXEC.OLD ::/MOUSE.BAT ::/P_EDIT.COM ::/P_WP.COM ::/VARNEL.COM "
[ "$listed" = "$expected" ] || fail "the image holds $listed, not $expected"
for name in WP EDIT; do
  mtype -i boot.img "::P_$name.COM" | cmp -s - "$name.COM" || fail "P_$name.COM on the image is not $name.COM"
done
mtype -i boot.img ::VARNEL.COM | cmp -s - "$tree/share/kestrix/release/VARNEL.COM" || fail "VARNEL.COM is not the release's"
[ "$(mtype -i boot.img ::AUTOEXEC.BAT)" = $'DATE\r\nTIME\r\nMOUSE EDIT\x1a' ] || fail "AUTOEXEC.BAT does not start EDIT"
[ "$(mtype -i boot.img ::AUTOEXEC.OLD)" = $'DATE\r\nTIME\r\nMOUSE WP\x1a' ] || fail "the WP AUTOEXEC.BAT is not kept"
[ "$(mtype -i boot.img ::MOUSE.BAT)" = $'VARNEL /2\r\nP_%1\r\n%1 %2\x1a' ] || fail "MOUSE.BAT is not for COM2"

# --release still wins over the release beside the program.
mkdir norelease
printf x | "$tree/bin/mouse-install" --release norelease --menus WP=WP.COM --drive B="$work/norelease" >none.out 2>none.err &&
  fail "an empty --release did not fail"
grep -q "VARNEL.COM is not in the release directory norelease" none.err || { cat none.err; fail "--release was not used"; }

# The program in the build tree finds build/release the same way.
mkdir fromBuild
printf x | "$build/install/mouse-install" --drive B="$work/fromBuild" PLAIN >build.out 2>&1 ||
  { cat build.out; fail "the build tree's mouse-install did not find build/release"; }
cmp -s fromBuild/P_PLAIN.COM "$build/release/P_PLAIN.COM" || fail "P_PLAIN.COM is not build/release's"

# What the DOSBox 0.74 road needs, from the moved tree.
[ -f "$tree/share/kestrix/dosbox/KEYLOG.COM" ] || fail "KEYLOG.COM is not installed"
python3 -B "$tree/share/kestrix/dosbox/hand_mouse.py" --help | grep -q 'usage: hand_mouse.py' || fail "hand_mouse.py does not run"

if [ -n "$roadCases" ]; then
  python3 -B "$roadCases" own --install "$tree/bin/mouse-install" --release "$tree/share/kestrix/release" \
    --tools "$rigTools" --own "WP=$work/WP.COM" --own "EDIT=$work/EDIT.COM" || fail "the DOSBox road of the own menus"
fi
echo "the own-menu road works from an installed tree moved to $tree"
