#!/usr/bin/env bash
# The program file and the Windows download as a user gets them: one commit builds one
# file, wherever it is built; the zip holds the program, its readme and notice, and the
# program runs from it; the installer installs silently for the current user and for all
# users, its shortcut starts the program, and its uninstaller leaves nothing behind.
#
#   tests/win32/download.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: download.sh BUILD_DIR}
# shellcheck source=tests/win32/checks-lib.sh
source "$(dirname "$0")/checks-lib.sh"
root=$(cd "$here/../.." && pwd)
preset=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=.*mingw-\(.*\)\.cmake$/\1/p' "$build/CMakeCache.txt")
case $preset in i686) preset=win32 ;; x86_64) preset=win64 ;; *) echo "not a cross build: $build" >&2; exit 2 ;; esac
reg_view=
[ "$preset" = win64 ] && reg_view=/reg:64

echo "# one commit, one file"
# The sources copied elsewhere and built in another folder: paths of the build machine
# or a time of the build in the file would tell the two apart.
again=$build/again
rm -rf "$again"
mkdir -p "$again/source"
(cd "$root" && git ls-files -co --exclude-standard -z | tar cf - --null --no-recursion -T -) |
  tar xf - -C "$again/source"
if cmake --preset "$preset" -S "$again/source" -B "$again/build" -DHOVER_BUILD_TESTS=OFF \
     >"$again/configure.log" 2>&1 &&
   cmake --build "$again/build" -j"${JOBS:-$(nproc)}" --target hover >"$again/build.log" 2>&1; then
  expect "a build from another folder is byte for byte the same" \
    cmp "$build/app/hover.exe" "$again/build/app/hover.exe"
else
  fail "the second build" "see $again/build.log"
fi

echo "# the download"
rm -rf "$build/download"
if (cd "$build" && cpack -G "ZIP;NSIS") >"$work/cpack.log" 2>&1; then
  ok "cpack makes the zip and the installer"
else
  fail "cpack makes the zip and the installer" "$(tail -5 "$work/cpack.log")"
fi
zip=$(ls "$build"/download/hover-*-"$preset".zip 2>/dev/null)
installer=$(ls "$build"/download/hover-*-"$preset".exe 2>/dev/null)

echo "# the zip"
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip") 2>/dev/null
check "it holds the program, its readme and its notice" \
  "$(cd "$work/zip" && find . -type f | sort | tr '\n' ' ')" "./copyright.txt ./hover.exe ./readme.txt "
expect "the notice is the Debian package's" \
  diff <(tr -d '\r' <"$work/zip/copyright.txt") "$root/packaging/copyright"
expect "the program is the built one" cmp "$work/zip/hover.exe" "$build/app/hover.exe"
runs_and_closes "the zip's program" "$work/zip/hover.exe"

echo "# the installer"
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\hover'
# key_there ROOT: the uninstall key is registered under ROOT (HKCU or HKLM).
key_there() { wine reg query "$1\\$key" $reg_view >/dev/null 2>&1 </dev/null; }
key_value() {
  wine reg query "$1\\$key" /v "$2" $reg_view 2>/dev/null </dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z]* *//p"
}
appdata=$(unix_path "$(win_variable APPDATA)")
programdata=$(unix_path "$(win_variable ProgramData)")
# MODE ROOT START-MENU
while read -r mode root_key menu; do
  menu=${menu/#APPDATA/$appdata}
  menu=${menu/#PROGRAMDATA/$programdata}
  link="$menu/Microsoft/Windows/Start Menu/Programs/hover.lnk"
  wine "$installer" /S "/$mode" >"$work/install.out" 2>&1 </dev/null
  check "$mode: the silent installer ends with" "$?" 0
  expect "$mode: the uninstaller is registered under $root_key" key_there "$root_key"
  location=$(key_value "$root_key" InstallLocation)
  dir=$(unix_path "$location")
  check "$mode: the installed files" \
    "$(cd "$dir" 2>/dev/null && find . -type f | sort | tr '\n' ' ')" \
    "./copyright.txt ./hover.exe ./readme.txt ./uninstall.exe "
  check "$mode: the entry's name and version" \
    "$(key_value "$root_key" DisplayName) $(key_value "$root_key" DisplayVersion)" \
    "hover $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
  expect "$mode: a Start-menu shortcut" test -f "$link"
  shortcut=$(probe shortcut "$(winepath -w "$link" 2>/dev/null)")
  target=$(tab_field "$shortcut" target)
  check "$mode: the shortcut starts the installed program" "$(unix_path "$target")" "$dir/hover.exe"
  check "$mode: with the program's icon" \
    "$(unix_path "$(tab_field "$shortcut" icon)"),$(tab_field "$shortcut" iconIndex)" "$dir/hover.exe,0"
  runs_and_closes "$mode: the shortcut's target" "$target"

  # The uninstaller runs from a copy of itself and returns at once: wait for what it does.
  uninstall=$(key_value "$root_key" QuietUninstallString)
  check "$mode: the quiet uninstall command" "$uninstall" "\"$location\\uninstall.exe\" /$mode /S"
  wine "$dir/uninstall.exe" "/$mode" /S >"$work/uninstall.out" 2>&1 </dev/null
  all_gone() { [ ! -e "$dir" ] && [ ! -e "$link" ] && ! key_there "$root_key"; }
  if until_ok 300 all_gone; then
    ok "$mode: the uninstaller leaves no file, shortcut or key"
  else
    fail "$mode: the uninstaller leaves no file, shortcut or key" \
      "$(ls -A "$dir" 2>&1 | tr '\n' ' ') link:$([ -e "$link" ] && echo there) key:$(key_there "$root_key" && echo there)"
  fi
done <<EOF2
CurrentUser HKCU APPDATA
AllUsers HKLM PROGRAMDATA
EOF2

summary win32-download
