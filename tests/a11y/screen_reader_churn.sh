#!/usr/bin/env bash
# Runs page_churn under a virtual display with an assistive client (the
# walker) reading it over the accessibility bus, several times over.
# Fails when the program crashes, when it could not take its steps, or when
# the walker read nothing (then nothing was proven).
#
# Usage: screen_reader_churn.sh PAGE_CHURN [runs] [rounds per run]
set -uo pipefail
churn=$1
runs=${2:-3}
rounds=${3:-4}
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian: xvfb, dbus, python3)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' ||
    { echo "missing the AT-SPI client library (Debian: python3-pyatspi)" >&2; exit 1; }

source "$here/../../tools/xvfb.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/molvaro-a11y.XXXXXX")
MOLVARO_XVFB_PID=""
cleanup() {
    [ -n "$MOLVARO_XVFB_PID" ] && kill "$MOLVARO_XVFB_PID" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# One run: a private session bus (the accessibility bus is started on it when
# the program asks for it), the program with its accessibility bridge on and
# the walker reading it until it exits.
cat >"$scratch/run.sh" <<'INNER'
set -u
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
export TZ=${TZ:-CAT-2} LC_ALL=C.UTF-8
"$CHURN" --rounds "$ROUNDS" &
app=$!
/usr/bin/python3 "$HERE/walk_tree.py" "$app" >"$SCRATCH/walker.log" 2>&1 &
walker=$!
wait "$app"
status=$?
wait "$walker"
cat "$SCRATCH/walker.log"
exit "$status"
INNER

failed=0
for run in $(seq "$runs"); do
    echo "== run $run of $runs"
    # A display of its own (the server picks a free number itself).
    molvaro_xvfb 1400x900 "$scratch" || { echo "FAIL: the virtual display did not start" >&2; failed=1; break; }
    CHURN=$churn ROUNDS=$rounds HERE=$here SCRATCH=$scratch dbus-run-session -- bash "$scratch/run.sh"
    status=$?
    kill "$MOLVARO_XVFB_PID" 2>/dev/null
    wait "$MOLVARO_XVFB_PID" 2>/dev/null
    MOLVARO_XVFB_PID=""
    if [ "$status" -ge 128 ]; then
        echo "FAIL: the program died with signal $((status - 128)) while a reader read it" >&2
        failed=1
    elif [ "$status" -ne 0 ]; then
        echo "FAIL: the program exited with status $status" >&2
        failed=1
    elif ! grep -q "walk_tree: [1-9][0-9]* objects read" "$scratch/walker.log"; then
        echo "FAIL: the walker read nothing, so the run proves nothing" >&2
        failed=1
    fi
    [ "$failed" -eq 0 ] || break
done
exit "$failed"
