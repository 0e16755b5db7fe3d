# The run-time settings of the sanitize build (build/sanitize), for
# tools/sanitize.sh and any script that runs its programs. Every report stops
# the process that makes it with a non-zero exit code, and is written to its
# own file in the given folder (one per process, child processes included,
# whose output a test may not show), named asan.<pid> or ubsan.<pid>.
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
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
}

# molvaro_sanitizer_reports <report folder>: prints every report in the
# folder; its exit status is 0 when there is none.
molvaro_sanitizer_reports() {
    local file found=1
    for file in "$1"/asan.* "$1"/ubsan.*; do
        [ -s "$file" ] || continue
        found=0
        echo "== $file"
        cat "$file"
    done
    return "$found"
}
