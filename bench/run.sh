#!/usr/bin/env bash
# Runs every benchmark against its floor and writes bench/RESULTS.md.
#
#   bench/run.sh [RUNS]      (RUNS: runs of each measure, at least 7; default 7)
#   BENCH_PRESET=ci bench/run.sh   measures the ci build instead of the bench one
#
# Installs what it needs (the project's packages plus the XCB damage headers
# and curl), builds the optimised `bench` preset, starts a virtual X server
# when there is no DISPLAY and the sandbox on a free port, then runs the
# program and its floor side by side, alternating which goes first. Never run
# by CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh

runs=${1:-7}
[ "$runs" -ge 7 ] || { echo "at least 7 runs" >&2; exit 2; }
MOLVARO_PACKAGES+=(libxcb-damage0-dev curl strace)
preset=${BENCH_PRESET:-bench}
molvaro_setup "$preset" molvaro_institution molvaro_sandbox bare_window first_frame \
    bench_listing bench_receipt bench_requests bench_memory startup_parts bench_conversation

build=build/$preset
tools=$build/bench
out=bench/RESULTS.md
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- display
display_kind="the current display (${DISPLAY:-})"
if [ -z "${DISPLAY:-}" ]; then
    for number in $(seq 91 160); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
    done
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
    export DISPLAY=":$number"
    display_kind="Xvfb 1920×1080×24 started by this script"
fi
unset QT_QPA_PLATFORM

# ---------------------------------------------------------------- sandbox
port=18443
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
"$build/sandbox/molvaro_sandbox" --port "$port" \
    --cert "$build/certs/localhost.pem" --key "$build/certs/localhost.key" >"$work/sandbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "sandbox API on" "$work/sandbox.log" && break; sleep 0.1; done
base="https://127.0.0.1:$port/api"

# ---------------------------------------------------------------- helpers

# "min / median / max" of the numbers in file $1, with $2 decimals.
stats() {
    sort -g "$1" | awk -v d="${2:-1}" '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.*f / %.*f / %.*f", d, v[1], d, m, d, v[NR] }'
}
median() { stats "$1" 3 | awk -F' / ' '{ print $2 }'; }
# The ratio of the medians of files $1 and $2.
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.2f", a / b }'; }
# The difference of the medians of files $1 and $2 (KiB) in MiB.
extra_mib() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%+.1f", (a - b) / 1024 }'; }
# The value of `key=` in the line(s) of $1.
field() { sed -n "s/.*\\b$2=\\([-0-9.]*\\).*/\\1/p" <<<"$1"; }
holds() { awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g ? "yes" : "**no**") }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- 1, 2: start-up and memory at sign-in
# Each run starts the program cold (a new process; the files are in the page
# cache after the first run, for both alike) and times its first frame
# reaching the X server; the peak resident size is read one second later.
# Idle: wake-ups (poll calls) over three seconds with nothing moving.
idle_count() {
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    # (strace prints no summary at all when there was no call.)
    timeout -s INT 3 strace -f -qq -c -e trace=poll,ppoll -p "$pid" 2>&1 >/dev/null |
        awk '$NF == "total" { calls = $4 } END { print calls + 0 }' 
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
for i in $(seq "$runs"); do
    order=(bare real)
    [ $((i % 2)) -eq 0 ] && order=(real bare)
    for who in "${order[@]}"; do
        if [ "$who" = bare ]; then program=("$tools/bare_window"); else program=("$build/host/molvaro_institution"); fi
        line=$("$tools/first_frame" --settle 1000 "${program[@]}" 2>/dev/null || true)
        field "$line" first_frame_ms >>"$work/start_$who"
        field "$line" cpu_ms >>"$work/cpu_$who"
        field "$line" hwm_kib >>"$work/hwm_$who"
        (idle_count "${program[@]}" || echo 0) >>"$work/idle_$who"
    done
done

# Where the program's extra start-up time goes: its steps one by one.
parts="bare_paint library fonts build prepare paint"
for i in $(seq "$runs"); do
    line=$("$tools/startup_parts" "$build/host/data/app.so" 2>/dev/null || true)
    for key in $parts; do field "$line" "$key" >>"$work/part_$key"; done
done

# ---------------------------------------------------------------- 2: memory after sections, 200 questions, 200 payments
[ -x "$tools/bench_memory" ] && for i in $(seq "$runs"); do
    line=$("$tools/bench_memory" "$base" "$build/certs/localhost.pem" 2>/dev/null || true)
    for key in sign_in sections event account; do field "$line" "$key" >>"$work/mem_$key"; done
done

# ---------------------------------------------------------------- 3: receipts
for i in $(seq "$runs"); do
    line=$(QT_QPA_PLATFORM=offscreen "$tools/bench_receipt")
    field "$line" upload_copies >>"$work/upload"
    field "$line" download_copies >>"$work/download"
done

# ---------------------------------------------------------------- 4: requests
calls=500
"$tools/bench_requests" "$base" "$build/certs/localhost.pem" "$((runs > 11 ? runs : 11))" "$calls" >"$work/requests"
sed -n 's/.*api_us=\([0-9.]*\).*/\1/p' "$work/requests" >"$work/req_api"
sed -n 's/.*plain_us=\([0-9.]*\).*/\1/p' "$work/requests" >"$work/req_plain"
sed -n 's/.*api_cpu_us=\([0-9.]*\).*/\1/p' "$work/requests" >"$work/req_api_cpu"
sed -n 's/.*plain_cpu_us=\([0-9.]*\).*/\1/p' "$work/requests" >"$work/req_plain_cpu"
parse_us=$(sed -n 's/^parse_us=\([0-9.]*\)$/\1/p' "$work/requests")
token=$(curl -s --cacert "$build/certs/localhost.pem" -H 'Content-Type: application/json' \
    -d '{"email":"admin@mwangaza.example","password":"mwangaza-demo"}' "$base/auth/login" |
    sed -n 's/.*"token" *: *"\([^"]*\)".*/\1/p')
urls=()
for _ in $(seq "$calls"); do urls+=(-o /dev/null "$base/auth/institution/profile"); done
for _ in $(wc -l <"$work/req_api" | xargs seq); do
    curl -s --cacert "$build/certs/localhost.pem" -H "Authorization: Bearer $token" -H 'Accept: application/json' \
        -w '%{time_total}\n' "${urls[@]}" |
        awk '{ s += $1 } END { printf "%.1f\n", s / NR * 1e6 }' >>"$work/req_curl"
done

# ---------------------------------------------------------------- 5: listings
for i in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen "$tools/bench_listing" >"$work/listing_$i"
    for key in contests_click contests_scroll_max results_click results_scroll_max; do
        sed -n "s/^$key \([0-9.]*\)$/\1/p" "$work/listing_$i" >>"$work/$key"
    done
done

# ---------------------------------------------------------------- 7: conversation
for i in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen "$tools/bench_conversation" >"$work/conversation_$i"
    for key in conversation_request conversation_open conversation_open_stall conversation_append \
               conversation_resize_step conversation_resize_step_max conversation_resize_settle; do
        sed -n "s/^$key \([0-9.]*\)$/\1/p" "$work/conversation_$i" >>"$work/$key"
    done
done

load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- RESULTS.md
start_ratio=$(ratio "$work/start_real" "$work/start_bare")
cpu_ratio=$(ratio "$work/cpu_real" "$work/cpu_bare")
req_ratio=$(ratio "$work/req_api" "$work/req_plain")
req_cpu_ratio=$(ratio "$work/req_api_cpu" "$work/req_plain_cpu")
mib() { awk -v k="$(median "$1")" 'BEGIN { printf "%.1f", k / 1024 }'; }
{
    echo "# Benchmarks against the floor"
    echo
    echo "Written by \`bench/run.sh $runs\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo
    echo "- Machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), $(nproc) cores," \
        "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory; $(uname -sr)"
    echo "- Qt $(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo '?'); \`$preset\` preset build; display: $display_kind"
    echo "- Load average (1, 5, 15 min) before: $load_before; after: $load_after"
    echo "- Each figure is min / median / max over $runs runs unless said; program and floor alternate which runs first."
    echo
    echo "| # | Measure | Program | Floor | Result | Goal | Holds |"
    echo "|---|---|---|---|---|---|---|"
    echo "| 1 | First frame at the X server (ms) | $(stats "$work/start_real") | $(stats "$work/start_bare") (bare window) | ${start_ratio} × | ≤ 1.15 × | $(holds "$start_ratio" 1.15) |"
    echo "| 1 | … processor time by the first frame (ms, clock ticks of 10 ms) | $(stats "$work/cpu_real" 0) | $(stats "$work/cpu_bare" 0) | ${cpu_ratio} × | | |"
    steps=""
    for key in $parts; do [ -s "$work/part_$key" ] && steps+="${key} $(median "$work/part_$key" | xargs printf '%.1f'); "; done
    echo "| 1 | … the program's own steps, one by one (ms, medians; see 1 below) | ${steps%; } | | | | |"
    m=$(extra_mib "$work/hwm_real" "$work/hwm_bare")
    echo "| 2a | Peak memory at sign-in (MiB) | $(mib "$work/hwm_real") median | $(mib "$work/hwm_bare") (bare window) | $m MiB | ≤ +12 MiB | $(holds "$m" 12) |"
    if [ -s "$work/mem_sections" ]; then
        for row in "sections:2b:after visiting every section:30" "event:2c:after an event page with 200 questions:45" \
                   "account:2d:after an account section with 200 payments:45"; do
            IFS=: read -r key number what goal <<<"$row"
            m=$(extra_mib "$work/mem_$key" "$work/hwm_bare")
            echo "| $number | Peak memory $what (MiB) | $(mib "$work/mem_$key") median | $(mib "$work/hwm_bare") (bare window) | $m MiB | ≤ +$goal MiB | $(holds "$m" "$goal") |"
        done
    fi
    echo "| 3a | 5 MiB receipt upload: extra peak (copies of the file) | $(stats "$work/upload" 2) | — | | ≤ 2 | $(holds "$(median "$work/upload")" 2) |"
    echo "| 3b | 6 MiB receipt download: extra peak (copies of the file) | $(stats "$work/download" 2) | — | | ≤ 2 | $(holds "$(median "$work/download")" 2) |"
    echo "| 4 | Warm request round trip (µs per call, rounds of $calls) | $(stats "$work/req_api") | $(stats "$work/req_plain") (plain QNetworkAccessManager GET) | ${req_ratio} × | ≤ 1.1 × | $(holds "$req_ratio" 1.1) |"
    echo "| 4 | … processor time (µs per call) | $(stats "$work/req_api_cpu") | $(stats "$work/req_plain_cpu") | ${req_cpu_ratio} × | | |"
    echo "| 4 | … of which reading the answer as JSON (µs per call) | $parse_us | — | | | |"
    echo "| 4 | … curl on one reused connection (µs per call) | | $(stats "$work/req_curl") | | report | |"
    echo "| 5a | Contests, 1,000 rows: click to settled frame (ms) | $(stats "$work/contests_click") | — | | ≤ 100 | $(holds "$(median "$work/contests_click")" 100) |"
    echo "| 5b | Contests, 1,000 rows: slowest scroll frame (ms) | $(stats "$work/contests_scroll_max") | — | | ≤ 16 | $(holds "$(median "$work/contests_scroll_max")" 16) |"
    echo "| 5c | Results, 1,000 rows: click to settled frame (ms) | $(stats "$work/results_click") | — | | ≤ 100 | $(holds "$(median "$work/results_click")" 100) |"
    echo "| 5d | Results, 1,000 rows: slowest scroll frame (ms) | $(stats "$work/results_scroll_max") | — | | ≤ 16 | $(holds "$(median "$work/results_scroll_max")" 16) |"
    echo "| 7a | Conversation, 500 replies: open to settled frame (ms) | $(stats "$work/conversation_open") | $(stats "$work/conversation_request") (the request alone) | | ≤ 100 | $(holds "$(median "$work/conversation_open")" 100) |"
    echo "| 7a | … longest the window could not answer while opening (ms) | $(stats "$work/conversation_open_stall") | — | | | |"
    echo "| 7b | Conversation, one more reply: longest pass of the event loop (ms) | $(stats "$work/conversation_append") | — | | ≤ 16 | $(holds "$(median "$work/conversation_append")" 16) |"
    echo "| 7c | Conversation, resize step of 16 px between 1366 and 800 (ms, median step) | $(stats "$work/conversation_resize_step") | — | | ≤ 16 | $(holds "$(median "$work/conversation_resize_step")" 16) |"
    echo "| 7c | … slowest step (ms) | $(stats "$work/conversation_resize_step_max") | — | | ≤ 16 | $(holds "$(median "$work/conversation_resize_step_max")" 16) |"
    echo "| 7c | … the pass that lays every message out once resizing stops (ms) | $(stats "$work/conversation_resize_settle") | — | | | |"
    echo "| 6 | Idle wake-ups in 3 s at sign-in (poll calls) | $(stats "$work/idle_real" 0) | $(stats "$work/idle_bare" 0) (bare window) | | cursor blink only | |"
    echo
    cat bench/NOTES.md
} >"$out"
echo "Wrote $out"
