#!/usr/bin/env bash
# Builds the program, the sandbox and every test with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer (the `sanitize` preset, into
# build/sanitize) and runs the whole suite under them. Any report, in a test
# or in a program a test starts (the sandbox, the delivered host), stops that
# process and fails the run. Memory errors and leaks are kept in
# build/sanitize/reports/, undefined behaviour in the tests' output
# (build/sanitize/Testing/Temporary/LastTest.log); all are printed at the
# end, with the build time, the number of tests, the run time and the number
# of reports. Never part of ./test: it is a build of its own, with
# instrumented code that compiles and runs slower than the ci build.
# Usage: tools/sanitize.sh [ctest arguments, e.g. -R tst_shell]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
source tools/sanitize/environment.sh

build_start=$SECONDS
molvaro_setup sanitize
build_seconds=$((SECONDS - build_start))

reports=build/sanitize/reports
rm -rf "$reports"
molvaro_sanitizer_environment "$reports"
log=build/sanitize/ctest.log
run_start=$SECONDS
status=0
ctest --preset sanitize "$@" 2>&1 | tee "$log" || status=$?
run_seconds=$((SECONDS - run_start))

summary=$(molvaro_sanitizer_reports "$reports" build/sanitize/Testing/Temporary/LastTest.log) || true
report_count=$(printf '%s\n' "$summary" | sed -n 's/^reports: //p')
if [ "$report_count" -gt 0 ]; then
    echo
    echo "Sanitizer reports:"
    printf '%s\n' "$summary"
fi
test_count=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)

echo
echo "Sanitizer run"
printf '  build time  %d min %02d s\n' $((build_seconds / 60)) $((build_seconds % 60))
printf '  tests       %s\n' "${test_count:-0}"
printf '  run time    %d min %02d s\n' $((run_seconds / 60)) $((run_seconds % 60))
printf '  reports     %d\n' "$report_count"
[ "$status" -eq 0 ] && [ "$report_count" -eq 0 ]
