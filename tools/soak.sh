#!/usr/bin/env bash
# Long random soak of the program against the sandbox server.
#
# Usage: tools/soak.sh [--build FOLDER] [minutes] [seed]
#   --build FOLDER  the build folder (default: $MOLVARO_SOAK_BUILD or build/ci);
#                   build/sanitize runs the soak under the sanitizers
#   minutes         how long to drive the program (default 10)
#   seed            the random seed (default: a random one, printed at the start)
#
# Starts the sandbox on a free port (20 % of the answers fail, 0–800 ms
# latency, a JSON request log, and with some seeds sign-ins that expire after
# a few minutes), then runs the soak driver, which signs the real program in
# and drives it with random input from the seed. It stops at the first
# failure and prints the seed and the last 50 actions, so the run can be
# repeated with the same seed. Failures: a crash, a sanitizer report, a Qt or
# coroutine warning about a destroyed object or a task left running, a change
# request that reached the server twice for one action, and the memory the
# program holds (the heap in use; resident memory where the C library does
# not tell) growing by more than 10 MiB from minute 2 (a third of the run for
# runs under 3 minutes) to the end: the lowest figure of a minute from then
# (less in short runs) against the lowest of the run's last minute, so a
# passing peak does not count (not under AddressSanitizer, whose own heap
# keeps no such figure; there its leak report stands in). Resident memory and
# its parts are printed beside it.
# Needs the targets molvaro_sandbox and soak_driver built in that folder.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${MOLVARO_SOAK_BUILD:-build/ci}
if [ "${1:-}" = "--build" ]; then
    build=$2
    shift 2
fi
minutes=${1:-10}
seed=${2:-$(( (RANDOM << 15 | RANDOM) ))}
case "$minutes" in ''|*[!0-9]*) echo "minutes must be a whole number" >&2; exit 2 ;; esac
case "$seed" in ''|*[!0-9]*) echo "the seed must be a whole number" >&2; exit 2 ;; esac
[ "$minutes" -ge 1 ] || { echo "minutes must be 1 or more" >&2; exit 2; }

sandbox_program="$build/sandbox/molvaro_sandbox"
driver="$build/tests/soak_driver"
for program in "$sandbox_program" "$driver"; do
    [ -x "$program" ] || { echo "missing $program: build the targets molvaro_sandbox and soak_driver in $build" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/molvaro-soak.XXXXXX")
echo "soak: seed $seed, $minutes min, build $build, files in $scratch"

# Under the sanitizer build, the first report ends the run; leaks of system
# libraries are listed in the suppressions file when there is one.
if [[ "$build" == *sanitize* ]] || grep -qs -- '-fsanitize' "$build/CMakeCache.txt"; then
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    [ -f tools/sanitize/lsan.supp ] && export LSAN_OPTIONS="suppressions=$PWD/tools/sanitize/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

# With some seeds the session expires now and then.
lifetime=28800
if [ $((seed % 3)) -eq 0 ]; then lifetime=$((60 + seed % 120)); fi

sandbox=""
stop_sandbox() {
    if [ -n "$sandbox" ] && kill -0 "$sandbox" 2>/dev/null; then
        kill "$sandbox" 2>/dev/null
        wait "$sandbox" 2>/dev/null
    fi
}
trap stop_sandbox EXIT

# A free port: the sandbox refuses to start on a taken one, so try another.
port=""
for attempt in 1 2 3 4 5 6 7 8; do
    candidate=$((20000 + (seed * 7 + attempt * 7919 + RANDOM) % 40000))
    : >"$scratch/sandbox.log"
    "$sandbox_program" --port "$candidate" --fail-rate 0.2 --latency 0 --latency-jitter 800 \
        --random-seed "$seed" --token-lifetime "$lifetime" --log "$scratch/requests.log" \
        >"$scratch/sandbox.log" 2>&1 &
    sandbox=$!
    for _ in $(seq 80); do
        grep -q "Press Ctrl+C" "$scratch/sandbox.log" && break
        kill -0 "$sandbox" 2>/dev/null || break
        sleep 0.25
    done
    if grep -q "Press Ctrl+C" "$scratch/sandbox.log"; then port=$candidate; break; fi
    stop_sandbox
done
[ -n "$port" ] || { echo "soak: the sandbox did not start:" >&2; cat "$scratch/sandbox.log" >&2; exit 1; }
echo "soak: sandbox on port $port (sign-ins last $lifetime s)"

QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$driver" --address "https://127.0.0.1:$port/api" \
    --request-log "$scratch/requests.log" --actions "$scratch/actions.txt" \
    --seed "$seed" --seconds $((minutes * 60)) --scratch "$scratch/files" \
    >"$scratch/driver.out" 2>"$scratch/driver.err"
code=$?
cat "$scratch/driver.out"

reason=""
if [ $code -gt 128 ]; then
    reason="the program died with signal $((code - 128))"
elif grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:' "$scratch/driver.err"; then
    reason="a sanitizer report"
elif grep -q '^SOAK FAILURE: ' "$scratch/driver.err"; then
    reason=$(sed -n 's/^SOAK FAILURE: //p' "$scratch/driver.err" | head -1)
elif [ $code -ne 0 ]; then
    reason="the driver ended with status $code"
elif ! kill -0 "$sandbox" 2>/dev/null; then
    reason="the sandbox ended during the run"
fi

requests=$(wc -l <"$scratch/requests.log" 2>/dev/null || echo 0)
echo "soak: $requests requests answered by the sandbox"
if [ -n "$reason" ]; then
    echo "SOAK FAILED (seed $seed): $reason"
    echo "---- the last 50 actions (repeat with: tools/soak.sh --build $build $minutes $seed)"
    tail -n 50 "$scratch/actions.txt"
    echo "---- the program's messages (last 60 lines; all in $scratch/driver.err)"
    tail -n 60 "$scratch/driver.err"
    exit 1
fi
echo "soak: passed (seed $seed)"
rm -rf "$scratch"
exit 0
