# A virtual X server for the scripts that run the program on a display of
# their own (the Windows job, the wine test, the package check). Sourced.
# molvaro_xvfb <width>x<height> <scratch folder>: starts Xvfb on a display
# number it picks itself, exports DISPLAY and sets MOLVARO_XVFB_PID; fails
# when the server does not come up within ten seconds.
molvaro_xvfb() {
    local screen=$1 scratch=$2
    rm -f "$scratch/xvfb-display"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$scratch/xvfb-display" 2>"$scratch/xvfb.log" &
    MOLVARO_XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$scratch/xvfb-display" ] && break; sleep 0.1; done
    [ -s "$scratch/xvfb-display" ] || { cat "$scratch/xvfb.log" >&2; return 1; }
    DISPLAY=":$(head -n 1 "$scratch/xvfb-display")"
    export DISPLAY
}
