#!/usr/bin/env bash
# Checks the Debian package made by tools/linux/package-deb.sh on this
# machine: lintian has no error or warning, apt installs it, the installed
# command opens the program's window on a virtual display, and purging the
# package removes everything it installed.
#
# Usage: tools/linux/check-deb.sh <package.deb>
# Installs and removes the package for real (as root, or with sudo). Prints a
# PASS or FAIL line per check; exits non-zero when any check fails.
set -uo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then echo "Usage: $0 <package.deb>" >&2; exit 2; fi
deb=$(realpath "$1")
cd "$(dirname "$0")/../.." || exit 2
source tools/setup.sh
source tools/xvfb.sh

package=molvaro-institutions
folder=/usr/lib/$package
command=/usr/bin/$package
title="Molvaro Institutions"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
program="" display_server="" installed=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$display_server" ] && kill "$display_server" 2>/dev/null
    if [ -n "$installed" ]; then
        echo "Removing the package after an early stop"
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --purge "$package" >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT

molvaro_install_packages lintian desktop-file-utils xdotool xvfb x11-utils

# lintian: no error and no warning, and no override that no longer matches.
lintian --fail-on error,warning --display-info "$deb" > "$work/lintian.txt" 2>&1
status=$?
sed 's/^/    /' "$work/lintian.txt"
if [ $status -eq 0 ]; then pass "lintian reports no error or warning"; else fail "lintian (exit $status)"; fi
if grep -qE 'unused-override|mismatched-override' "$work/lintian.txt"; then
    fail "lintian overrides that no longer match anything"
fi
depends=$(dpkg-deb -f "$deb" Depends)
if [[ "$depends" == *libqt6widgets6* ]]; then pass "Depends: $depends"; else fail "Depends lacks Qt Widgets: $depends"; fi
# Reports are printed through Qt Print Support.
if [[ "$depends" == *libqt6printsupport6* ]]; then pass "Depends on Qt Print Support"; else fail "Depends lacks Qt Print Support: $depends"; fi

# Install.
if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ]; then
    echo "Note: $package was installed before; it is reinstalled from $deb and purged at the end"
fi
if $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb" > "$work/install.txt" 2>&1; then
    installed=yes
    pass "apt-get install $(basename "$deb")"
else
    sed 's/^/    /' "$work/install.txt"
    fail "apt-get install $(basename "$deb")"
    exit 1
fi

if [ -L "$command" ] && [ "$(readlink -f "$command")" = "$folder/molvaro_institution" ]; then
    pass "$command links to $folder/molvaro_institution"
else
    fail "$command does not link to $folder/molvaro_institution"
fi
unresolved=$(for file in "$folder"/{molvaro_institution,libmolvaro_engine.so,libmolvaro_file_dialog_plugin.so,libmolvaro_url_launcher_plugin.so,data/app.so}; do
    if [ -f "$file" ]; then
        ldd "$file" | sed -n "s|^[[:space:]]*\([^ ]*\) => not found.*|$file needs \1|p"
    else
        echo "$file is missing"
    fi
done)
if [ -z "$unresolved" ]; then
    pass "the installed binaries are there and find every library they need"
else
    fail "$(echo "$unresolved" | paste -sd ';' -)"
fi
desktop=/usr/share/applications/$package.desktop
if desktop-file-validate "$desktop" > "$work/desktop.txt" 2>&1 && [ ! -s "$work/desktop.txt" ]; then
    pass "desktop-file-validate $desktop"
else
    sed 's/^/    /' "$work/desktop.txt"
    fail "desktop-file-validate $desktop"
fi
if [ -f "/usr/share/icons/hicolor/256x256/apps/$package.png" ]; then
    pass "icon installed in the hicolor theme"
else
    fail "no 256x256 icon in the hicolor theme"
fi

# Start the installed command on a virtual display of its own (Xvfb picks a
# free display number) from an unrelated folder, and wait for its window:
# it appears only after the engine has loaded data/app.so and drawn it.
if ! molvaro_xvfb 1600x1000 "$work"; then
    display_server=$MOLVARO_XVFB_PID
    fail "Xvfb did not start"
else
    display_server=$MOLVARO_XVFB_PID
    (cd "$work" && exec env QT_QPA_PLATFORM=xcb "$command") > "$work/program.txt" 2>&1 &
    program=$!
    window=""
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    if [ -n "$window" ]; then
        pass "$command shows the window \"$(xdotool getwindowname "$window")\""
        # No window manager runs on this display to ask the window to close,
        # so the program is stopped with SIGTERM and must end at once.
        kill -TERM "$program"
        for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$program" 2>/dev/null; then
            kill -KILL "$program"
            fail "the program did not end on SIGTERM"
        else
            pass "the program ended on SIGTERM"
        fi
        wait "$program" 2>/dev/null
    else
        kill -0 "$program" 2>/dev/null && kill -KILL "$program"
        wait "$program" 2>/dev/null
        echo "    program exit: $?"
        sed 's/^/    /' "$work/program.txt"
        fail "no window titled \"$title\" within 30 seconds"
    fi
    program=""
    kill "$display_server" 2>/dev/null
    wait "$display_server" 2>/dev/null
    display_server=""
fi

# Purge: nothing of the package stays behind.
if $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --purge "$package" > "$work/remove.txt" 2>&1; then
    installed=""
    pass "apt-get remove --purge $package"
else
    sed 's/^/    /' "$work/remove.txt"
    fail "apt-get remove --purge $package"
fi
left=()
for path in "$folder" "$command" "$desktop" "/usr/share/icons/hicolor/256x256/apps/$package.png" \
        "/usr/share/doc/$package" "/usr/share/man/man1/$package.1.gz"; do
    { [ -e "$path" ] || [ -L "$path" ]; } && left+=("$path")
done
if [ ${#left[@]} -eq 0 ]; then pass "nothing of the package remains"; else fail "left behind: ${left[*]}"; fi
state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)
if [ -n "$state" ] && [ "$state" != "not-installed" ]; then
    fail "dpkg still lists $package as $state"
fi

if [ $failures -eq 0 ]; then echo "PASS: every check of $(basename "$deb")"; else echo "FAIL: $failures check(s) failed"; fi
[ $failures -eq 0 ]
