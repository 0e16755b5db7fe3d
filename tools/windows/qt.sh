# Qt for Windows (x86-64, mingw-w64) for the cross build, as a prefix folder:
# sourced by build.sh and check.sh; `molvaro_windows_qt` exports
# MOLVARO_QT_PREFIX.
#
# Where it comes from, in this order:
#  1. MOLVARO_QT_WINDOWS names a ready build: a prefix folder (used as it
#     is) or its archive (qt-6.4.2-mingw-x86_64.tar.xz, checked against the
#     SHA256SUMS beside it when there is one, unpacked into the cache);
#  2. the cache already holds one (its stamp says what it is);
#  3. it is built here from Debian's qt6-base source package with
#     build-qt.sh, then QCoro with build-qcoro.sh (about 50 minutes on two
#     cores), into the cache.
# The cache is MOLVARO_CACHE, by default ~/.cache/molvaro.

MOLVARO_QT_RECIPE="qt6-base 6.4.2+dfsg-10 and QCoro 0.8.0, mingw-w64 x86_64 posix, recipe 1"

molvaro_qt_cache() { echo "${MOLVARO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/molvaro}"; }

molvaro_qt_is_prefix() { [ -f "$1/lib/cmake/Qt6/Qt6Config.cmake" ] && [ -f "$1/lib/cmake/QCoro6/QCoro6Config.cmake" ]; }

# molvaro_qt_unpack <archive>: the archive's prefix in the cache.
molvaro_qt_unpack() {
    local archive=$1 cache sums digest folder
    cache=$(molvaro_qt_cache)
    sums="$(dirname "$archive")/SHA256SUMS"
    digest=$(sha256sum "$archive" | cut -d' ' -f1)
    if [ -f "$sums" ]; then
        grep -q "^$digest  $(basename "$archive")\$" "$sums" || {
            echo "The Qt archive does not match $sums: $archive" >&2
            return 1
        }
    fi
    folder="$cache/qt-archive-${digest:0:16}"
    if [ "$(cat "$folder/stamp" 2>/dev/null)" != "archive $digest" ]; then
        echo "Unpacking Qt for Windows from $archive" >&2
        rm -rf "$folder"
        mkdir -p "$folder"
        tar -xJf "$archive" -C "$folder" || return 1
        echo "archive $digest" >"$folder/stamp"
    fi
    local prefix
    prefix=$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -1)
    molvaro_qt_is_prefix "$prefix" || { echo "No Qt prefix inside $archive" >&2; return 1; }
    echo "$prefix"
}

# The prefix this project's recipe built earlier, if the cache holds it.
molvaro_qt_cached() {
    local prefix
    prefix="$(molvaro_qt_cache)/qt-windows/prefix"
    [ "$(cat "$prefix/molvaro-stamp" 2>/dev/null)" = "$MOLVARO_QT_RECIPE" ] && molvaro_qt_is_prefix "$prefix" &&
        echo "$prefix"
}

# Builds Qt, then QCoro, with this project's recipe into the cache.
molvaro_qt_build() {
    local top here
    top="$(molvaro_qt_cache)/qt-windows"
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    echo "Building Qt for Windows into $top (about 50 minutes on two cores)" >&2
    TOP=$top bash "$here/build-qt.sh" >&2 || return 1
    TOP=$top bash "$here/build-qcoro.sh" >&2 || return 1
    echo "$MOLVARO_QT_RECIPE" >"$top/prefix/molvaro-stamp"
    echo "$top/prefix"
}

# molvaro_windows_qt [--no-build]: exports MOLVARO_QT_PREFIX; with
# --no-build, fails instead of building when no ready Qt is at hand.
molvaro_windows_qt() {
    local prefix=""
    if [ -n "${MOLVARO_QT_WINDOWS:-}" ]; then
        if [ -d "$MOLVARO_QT_WINDOWS" ]; then
            molvaro_qt_is_prefix "$MOLVARO_QT_WINDOWS" || {
                echo "MOLVARO_QT_WINDOWS is not a Qt for Windows prefix: $MOLVARO_QT_WINDOWS" >&2
                return 1
            }
            prefix=$(cd "$MOLVARO_QT_WINDOWS" && pwd)
        elif [ -f "$MOLVARO_QT_WINDOWS" ]; then
            prefix=$(molvaro_qt_unpack "$(cd "$(dirname "$MOLVARO_QT_WINDOWS")" && pwd)/$(basename "$MOLVARO_QT_WINDOWS")") || return 1
        else
            echo "MOLVARO_QT_WINDOWS names nothing: $MOLVARO_QT_WINDOWS" >&2
            return 1
        fi
    elif ! prefix=$(molvaro_qt_cached); then
        [ "${1:-}" = --no-build ] && return 1
        prefix=$(molvaro_qt_build) || return 1
    fi
    export MOLVARO_QT_PREFIX=$prefix
}
