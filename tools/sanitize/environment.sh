# The run-time settings of the sanitize build (build/sanitize), for
# tools/sanitize.sh and any script that runs its programs. Every report stops
# the process that makes it with a non-zero exit code. Memory errors and leaks
# are written to a file of their own in the given folder (asan.<pid>, one per
# process, child processes included, whose output a test may not show); the
# GCC run time writes undefined behaviour to the process's standard error
# only ("<file>:<line>:<column>: runtime error: …"), whatever its log_path.
# Usage: source tools/sanitize/environment.sh; molvaro_sanitizer_environment <report folder>
molvaro_sanitizer_environment() {
    local reports root
    mkdir -p "$1"
    reports="$(cd "$1" && pwd)"
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
    # Memory errors and leaks (the leak checker runs when a process exits).
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
    # Leaks inside system libraries only; see the file.
    export LSAN_OPTIONS="suppressions=$root/tools/sanitize/lsan.supp:print_suppressions=0"
    # Undefined behaviour, with the stack that led to it.
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
}

# molvaro_sanitizer_reports <report folder> [output files...]: prints every
# memory or leak report in the folder and every undefined-behaviour report
# in the output files, then "reports: <count>"; exits 0 when there is none.
molvaro_sanitizer_reports() {
    local folder=$1 file count=0 found
    shift
    for file in "$folder"/asan.*; do
        [ -s "$file" ] || continue
        count=$((count + 1))
        echo "== $file"
        cat "$file"
    done
    for file in "$@"; do
        [ -f "$file" ] || continue
        found=$(grep -c ': runtime error: ' "$file" || true)
        [ "$found" -gt 0 ] || continue
        count=$((count + found))
        echo "== $file"
        grep -A 30 ': runtime error: ' "$file"
    done
    echo "reports: $count"
    [ "$count" -eq 0 ]
}
