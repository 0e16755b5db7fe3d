#!/usr/bin/env bash
# Runs the cross-built Windows host under wine and a virtual X server against
# the stand-in engine, and checks from the stand-ins' report: the window
# appears only after the first frame, its outer rectangle at 96 and 144 DPI,
# the dark title bar attribute from the theme value (at start and again on
# the system's colour-scheme broadcast), the plug-ins in order,
# the arguments as UTF-8, and the exit codes (0 when closed, 1 when the
# engine cannot be created). Skipped (77) where wine or Xvfb is missing.
# Usage: wine_smoke.sh <folder of the cross-built host> <scratch folder>
set -uo pipefail
built=$1
scratch=$2
command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }

mkdir -p "$scratch"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
# No .NET or HTML engine set-up; the window manager's library is the
# stand-in next to the executable.
export WINEDLLOVERRIDES="mscoree,mshtml=;dwmapi=n,b"

# Large enough for the window at 150 % (Windows limits a window to about
# the screen).
source "$(dirname "$0")/../../../tools/xvfb.sh"
molvaro_xvfb 2560x1600 "$scratch" || { echo "FAIL!  : Xvfb does not start"; exit 1; }
trap 'wineserver -k 2>/dev/null; kill $MOLVARO_XVFB_PID 2>/dev/null' EXIT
wineboot -i >/dev/null 2>&1

failures=0
check() {  # check <case> <description> <command...>
    local name=$1 description=$2
    shift 2
    if "$@"; then echo "PASS   : $name: $description"
    else echo "FAIL!  : $name: $description"; failures=$((failures + 1)); fi
}
has() { grep -qxF "$2" "$1"; }
lacks() { ! grep -q "$2" "$1"; }

theme() {  # theme <value or "none">
    local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
    if [ "$1" = none ]; then wine reg delete "$key" /v AppsUseLightTheme /f >/dev/null 2>&1
    else wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1; fi
}

run() {  # run <case> <dpi> <with data: yes/no>; sets $report and $code
    local folder="$scratch/$1"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$built"/*.exe "$built"/*.dll "$folder/"
    if [ "$3" = yes ]; then mkdir "$folder/data" && : >"$folder/data/app.so"; fi
    report="$scratch/$1.report"
    rm -f "$report"
    MOLVARO_STANDIN_REPORT="$report" MOLVARO_STANDIN_DPI=$2 timeout 60 \
        wine "$folder/molvaro_institution.exe" "héllo" "two words" >/dev/null 2>&1
    code=$?
    touch "$report"
}

theme 0
run dark_96dpi 96 yes
check dark_96dpi "exits 0 when closed" test "$code" -eq 0
check dark_96dpi "engine settings" has "$report" 'engine assets=data\assets icu=data\icudtl.dat app=data\app.so arguments=2 found=1'
check dark_96dpi "arguments as UTF-8" has "$report" 'argument héllo'
check dark_96dpi "argument with a space" has "$report" 'argument two words'
check dark_96dpi "dark title bar" has "$report" 'dwm attribute=20 size=4 value=1'
check dark_96dpi "title bar set again after the theme broadcast" test \
    "$(sed -n '/^theme broadcast$/,$p' "$report" | grep -c '^dwm attribute=20 size=4 value=1$')" -eq 1
check dark_96dpi "plug-ins in order" test "$(grep '^plugin' "$report")" = \
    "$(printf 'plugin file_dialog_plugin provides file_dialog\nplugin url_launcher_plugin provides open_url')"
check dark_96dpi "hidden at the first frame" has "$report" 'frame visible=0 rect=10,10,1366,864'
check dark_96dpi "shown after it" has "$report" 'after-frame visible=1 rect=10,10,1366,864'
check dark_96dpi "view destroyed on close" has "$report" 'view destroyed'
check dark_96dpi "icon 101 in nine sizes" has "$report" 'icon 101: 256/32 128/32 64/32 48/32 40/32 32/32 24/32 20/32 16/32'
check dark_96dpi "manifest" has "$report" 'manifest asInvoker=1 PerMonitorV2=1 windows10=1'
for field in FileVersion=0.3.1+4 ProductVersion=0.3.1+4 "FileDescription=Molvaro Institutions" \
    "ProductName=Molvaro Institutions" "InternalName=Molvaro Institutions" OriginalFilename=molvaro_institution.exe; do
    check dark_96dpi "version $field" has "$report" "version $field"
done

theme 1
run light_144dpi 144 yes
check light_144dpi "exits 0 when closed" test "$code" -eq 0
check light_144dpi "light title bar" has "$report" 'dwm attribute=20 size=4 value=0'
check light_144dpi "scaled rectangle" has "$report" 'after-frame visible=1 rect=15,15,2049,1296'

theme none
run no_engine 96 no
check no_engine "exits 1" test "$code" -eq 1
check no_engine "no frame, no window shown" lacks "$report" 'frame'
check no_engine "no theme value, no attribute" lacks "$report" 'dwm'

echo "Totals: $failures failed"
[ "$failures" -eq 0 ]
