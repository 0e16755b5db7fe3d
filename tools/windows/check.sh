#!/usr/bin/env bash
# The Windows job: cross-builds the program (tools/windows/build.sh), then
# runs under wine and a virtual X server:
#  - the application library's checks on the Windows platform
#    (tests/windows), such as the program's font in every kind of widget;
#  - the real program against the local sandbox (the windows-sandbox build,
#    port 8444): the main window at 96 DPI, its view a visible child that
#    fills it, the window active with the keyboard focus in the view (also
#    after another window had the foreground), the sign-in screen drawn;
#    signing in by keyboard reaches the Overview; choosing Contests loads it
#    (both read from the sandbox's request log); resized to 800 px, the
#    view follows; closing exits 0; started again, with a reply typed in
#    a ticket conversation, the close button asks first and "Discard",
#    chosen by keyboard, ends the program with 0 within 5 s, nothing sent;
#  - the receipt upload (tests/windows) against the sandbox over Schannel:
#    a 3 MiB receipt recorded, its progress reaching the total, one POST
#    of the body's size in the request log, the receipt fetched back
#    whole; a second upload stopped half way fails with the cancelled
#    text and records nothing;
#  - the colour-scheme broadcast re-applies the title-bar attribute;
#  - at 150 % the window is 2049 x 1296 at (15, 15) with the view filling it;
#  - without the platform plug-in the program exits 1 and shows nothing;
#  - the installer installs silently under Program Files with a Start-menu
#    shortcut and an uninstaller entry, the installed program starts and
#    closes with 0, and the uninstaller removes it.
# Screenshots go to build/windows-check/*.png.
# Usage: tools/windows/check.sh   (Qt for Windows: see tools/windows/qt.sh)
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source tools/setup.sh
source tools/windows/qt.sh
source tools/xvfb.sh

molvaro_install_packages nsis xdotool || exit 1
tools/windows/build.sh --package windows-sandbox windows || exit 1

scratch=$root/build/windows-check
rm -rf "$scratch"
mkdir -p "$scratch"
port=8444
sandbox_program=build/ci/sandbox/molvaro_sandbox
if [ ! -x "$sandbox_program" ]; then
    molvaro_setup sandbox molvaro_sandbox || exit 1
    sandbox_program=build/sandbox/sandbox/molvaro_sandbox
fi
x86_64-w64-mingw32-gcc -municode -O2 -Wall -Wextra -static -o "$scratch/probe.exe" tools/windows/probe.c || exit 1

export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
molvaro_xvfb 2560x1600 "$scratch" || { echo "FAIL!  : Xvfb does not start"; exit 1; }
sandbox=""
cleanup() {
    wineserver -k 2>/dev/null
    [ -n "$sandbox" ] && kill "$sandbox" 2>/dev/null
    kill "$MOLVARO_XVFB_PID" 2>/dev/null
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
# The system font of Windows is not in a wine prefix; a sans-serif stands
# in for it, so the screenshots look as they do on Windows.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1

failures=0
check() {  # check <description> <command...>
    local description=$1
    shift
    if "$@"; then echo "PASS   : $description"
    else echo "FAIL!  : $description"; failures=$((failures + 1)); fi
}
probe() { wine "$scratch/probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
# waits up to <seconds> for <command...> to succeed
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 4))); do "$@" && return 0; sleep 0.25; done
    return 1
}
window_shown() { probe window | grep -q ' visible=1 '; }
# logged <method> <path> [status]: the sandbox's JSON request log has that
# answer (the path is matched as the start of the logged path with query)
logged() {
    local line="\"method\":\"$1\",\"path\":\"$2"
    [ $# -ge 3 ] && line="$line\",\"status\":$3,"
    tail -n +"${log_from:-1}" "$scratch/requests.log" | grep -qF "$line"
}
not_logged() { ! logged "$@"; }
# only requests from here on count for `logged`
log_from_now() { log_from=$(($(wc -l <"$scratch/requests.log") + 1)); }
# The share of the window's area that is not one plain colour.
not_blank() {
    local deviation
    deviation=$(convert "$1" -crop 1366x864+10+10 -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.02) }'
}
theme() { wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
    /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
# start <folder> [environment...]: starts the program, sets $program
start() {
    local folder=$1
    shift
    (cd "$folder" && env "$@" wine ./molvaro_institution.exe >"$scratch/program.log" 2>&1) &
    program=$!
}
# ended_within <seconds>: the program has ended by then
ended_within() {
    for _ in $(seq $(($1 * 4))); do kill -0 "$program" 2>/dev/null || return 0; sleep 0.25; done
    return 1
}
# finish: waits for the program to end, sets $code
finish() {
    local waited=0
    while kill -0 "$program" 2>/dev/null && [ $waited -lt 120 ]; do sleep 0.25; waited=$((waited + 1)); done
    wait "$program"
    code=$?
}

# ---------------------------------------------------------------- the library on Windows
# The application library's own checks on the Windows platform, run from a
# copy of the delivered folder, where its DLLs are.
cp -r build/windows-sandbox/delivered "$scratch/library"
cp build/windows-sandbox/tests/windows/tst_windows_app.exe build/windows-sandbox/tests/windows/tst_windows_upload.exe \
    "$scratch/library/"
(cd "$scratch/library" && timeout 120 wine ./tst_windows_app.exe 'data\app.so' </dev/null 2>/dev/null) |
    tr -d '\r' | grep -E '^(PASS|FAIL|Totals)' >"$scratch/library.txt"
sed -n 's/^\(PASS   \|FAIL!  \): /        library: \1: /p' "$scratch/library.txt"
check "the application library's checks on Windows pass" grep -qx 'Totals: 0 failed' "$scratch/library.txt"

# ---------------------------------------------------------------- against the sandbox
"$root/$sandbox_program" --port $port --log "$scratch/requests.log" \
    --cert build/windows-sandbox/certs/localhost.pem --key build/windows-sandbox/certs/localhost.key \
    >"$scratch/sandbox.log" 2>&1 &
sandbox=$!
sandbox_ready() { grep -q "Press Ctrl+C" "$scratch/sandbox.log" || ! kill -0 "$sandbox" 2>/dev/null; }
wait_for 20 sandbox_ready
check "the sandbox serves on port $port" kill -0 "$sandbox"
theme 1
start build/windows-sandbox/delivered
check "the window appears" wait_for 90 window_shown
sleep 2
state=$(probe window)
echo "        window: $state"
check "96 DPI: 1366 x 864 at (10, 10)" grep -q ' rect=10,10,1366,864 ' <<<"$state"
check "the view is a visible child window filling the client area" \
    grep -q 'view_child=1 view_visible=1 view_fills=1' <<<"$state"
check "the window is active and the keyboard focus is in the view" grep -q 'active=1 focus_in_view=1' <<<"$state"
import -window root "$scratch/sign-in.png"
check "the sign-in screen is drawn" not_blank "$scratch/sign-in.png"
check "back from another window: active, with the focus in the view" \
    grep -q 'active=1 focus_in_view=1' <<<"$(probe switch)"

# Signing in with the keyboard alone: the e-mail field has the focus.
xdotool type --delay 20 "admin@mwangaza.example"
xdotool key Tab
xdotool type --delay 20 "mwangaza-demo"
xdotool key Return
check "signing in sends the sign-in request" wait_for 30 logged POST /api/auth/login 200
check "the Overview loads" wait_for 30 logged GET /api/institutions/dashboard-stats 200
sleep 3
import -window root "$scratch/overview.png"
check "the Overview is drawn" not_blank "$scratch/overview.png"

# The focus is on the Overview in the side panel; Contests is four down,
# chosen with Space.
for _ in 1 2 3 4; do xdotool key Down; sleep 0.2; done
xdotool key space
check "choosing Contests loads them" wait_for 30 logged GET /api/institutions/contests
sleep 3
import -window root "$scratch/contests.png"

# A narrow window: the view follows the host's new client area.
probe size 800 700 >/dev/null
sleep 2
check "resized to 800 x 700, the view still fills the window" \
    grep -q ' rect=10,10,800,700 .*view_fills=1 ' <<<"$(probe window)"
import -window root "$scratch/contests-narrow.png"

probe close >/dev/null
finish
check "closing the window exits 0" test "$code" -eq 0

# A reply typed in a ticket conversation: the window's close button asks
# first, and "Discard" ends the program.
log_from_now
start build/windows-sandbox/delivered
check "started again, the window appears" wait_for 90 window_shown
sleep 2
xdotool type --delay 20 "admin@mwangaza.example"
xdotool key Tab
xdotool type --delay 20 "mwangaza-demo"
xdotool key Return
check "signed in again, the Overview loads" wait_for 30 logged GET /api/institutions/dashboard-stats 200
sleep 2
# Support is the last of the ten sections; its fourth stop is the newest
# ticket (#5, open), whose page starts four stops before the reply field.
for _ in $(seq 9); do xdotool key Down; sleep 0.2; done
xdotool key space
check "choosing Support loads the tickets" wait_for 30 logged GET /api/support/tickets
sleep 2
for _ in 1 2 3 4; do xdotool key Tab; sleep 0.2; done
xdotool key space
check "the ticket's conversation loads" wait_for 30 logged GET /api/support/tickets/5 200
sleep 2
for _ in 1 2 3 4; do xdotool key Tab; sleep 0.2; done
xdotool type --delay 20 "Half a reply"
sleep 1
import -window root "$scratch/reply-typed.png"
probe close >/dev/null
sleep 2
import -window root "$scratch/discard-question.png"
check "with a reply typed, the close button keeps the window to ask" \
    grep -q ' visible=1 view_child=1 view_visible=1 ' <<<"$(probe window)"
# The question starts on "Keep editing"; Tab reaches "Discard".
xdotool key Tab
sleep 0.3
xdotool key space
check "\"Discard\" ends the program within 5 s" ended_within 5
if kill -0 "$program" 2>/dev/null; then
    import -window root "$scratch/after-discard.png"
    probe close >/dev/null  # what is left of it, so the job goes on
fi
finish
check "\"Discard\" ends the program with exit code 0" test "$code" -eq 0
check "the discarded reply was never sent" not_logged POST /api/support/tickets/5/reply

# The receipt upload itself (tests/windows): over its own connection, with
# Schannel and the system's socket options, from the copy of the delivered
# folder (the TLS plug-in is found there). Its lines count as checks here.
log_from_now
(cd "$scratch/library" && timeout 240 wine ./tst_windows_upload.exe </dev/null 2>/dev/null) |
    tr -d '\r' >"$scratch/upload.txt"
while IFS= read -r line; do
    case $line in
    "PASS   : "*) check "upload: ${line#PASS   : }" true ;;
    "FAIL!  : "*) check "upload: ${line#FAIL!  : }" false ;;
    "        "*) echo "$line" ;;
    esac
done <"$scratch/upload.txt"
check "the upload's checks ran to their end" grep -qx 'Totals: [0-9]* failed' "$scratch/upload.txt"
# The one payment went out whole: a single POST, of the body's size (the
# stopped upload never reached the server's handler).
payment_posts=$(tail -n +"$log_from" "$scratch/requests.log" | grep -F '"method":"POST","path":"/api/payments",')
body_bytes=$(sed -n 's/^ *body bytes: //p' "$scratch/upload.txt")
echo "        payments posted: ${payment_posts:-none}"
check "upload: exactly one POST /api/payments reached the sandbox" test "$(grep -c . <<<"$payment_posts")" -eq 1
check "upload: the sandbox read the whole body (${body_bytes:-?} bytes)" \
    grep -qF "\"bodyBytes\":${body_bytes:-none}," <<<"$payment_posts"
kill "$sandbox" 2>/dev/null
sandbox=""

# ---------------------------------------------------------------- the theme broadcast
# Wine records the title-bar attribute calls (attribute 20 = 0x14).
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d 'dwmapi.DwmSetWindowAttribute' /f >/dev/null 2>&1
theme 0
start build/windows/delivered WINEDEBUG=-all,+relay
check "the release build's window appears" wait_for 90 window_shown
host=$(probe window | sed -n 's/^host=\([^ ]*\) .*/\1/p' | sed 's/^0*//')
attribute_calls() { grep -ci "Call dwmapi.DwmSetWindowAttribute(0*$host,00000014," "$scratch/program.log"; }
before=$(attribute_calls)
theme 1
probe theme
sleep 2
after=$(attribute_calls)
echo "        title-bar attribute set $before time(s) at start, $after after the broadcast"
check "the title bar's attribute is set at start" test "$before" -ge 1
check "the colour-scheme broadcast sets it again" test "$after" -gt "$before"
probe close >/dev/null
finish
check "the release build exits 0 when closed" test "$code" -eq 0
wine reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1

# ---------------------------------------------------------------- 150 % scaling
desktop_dpi() {  # desktop_dpi <dots per inch>; the running programs of the prefix end
    wineserver -k 2>/dev/null
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
desktop_dpi 144
start build/windows/delivered
check "150 %: the window appears" wait_for 90 window_shown
sleep 2
state=$(probe window)
echo "        window: $state"
check "150 %: 2049 x 1296 at (15, 15), the view filling it" grep -q ' rect=15,15,2049,1296 .*view_fills=1 ' <<<"$state"
import -window root "$scratch/sign-in-150.png"
probe close >/dev/null
finish
check "150 %: exits 0 when closed" test "$code" -eq 0
desktop_dpi 96

# ---------------------------------------------------------------- no platform plug-in
cp -r build/windows/delivered "$scratch/no-platform"
rm -rf "$scratch/no-platform/platforms"
start "$scratch/no-platform"
finish
check "without the platform plug-in: exit code 1" test "$code" -eq 1
check "without the platform plug-in: no window" test "$(probe window)" = "no window"
check "without the platform plug-in: says why" grep -q "platform plug-in" "$scratch/program.log"

# ---------------------------------------------------------------- the installer
installer=$(ls build/packages/molvaro-institutions-*-windows-x86_64.exe | head -1)
installed="$WINEPREFIX/drive_c/Program Files/Molvaro Institutions"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Molvaro Institutions'
wine "$installer" /S >/dev/null 2>&1
check "the installer puts the program under Program Files" test -f "$installed/molvaro_institution.exe"
check "the installer adds the Start-menu shortcut" \
    test -n "$(find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" -name 'Molvaro Institutions.lnk')"
check "the installer registers the uninstaller" wine reg query "$uninstall_key" /v UninstallString
start "$installed"
check "the installed program starts" wait_for 90 window_shown
probe close >/dev/null
finish
check "the installed program exits 0 when closed" test "$code" -eq 0
wine "$installed/Uninstall.exe" /S >/dev/null 2>&1
check "the uninstaller removes the program" wait_for 30 test ! -e "$installed/molvaro_institution.exe"
check "the uninstaller removes its entry" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"

echo "Totals: $failures failed"
[ "$failures" -eq 0 ]
