#!/usr/bin/env bash
# Cross-builds the program for Windows (x86-64, mingw-w64) and installs the
# delivered folder of each preset into build/<preset>/delivered:
#   windows          release settings (the platform's API), plus, with
#                    --package, the installer and the portable zip in
#                    build/packages
#   windows-sandbox  against the local sandbox on port 8444 (check.sh)
# Usage: tools/windows/build.sh [--package] [preset...]   (default: windows)
# Qt for Windows comes from tools/windows/qt.sh (MOLVARO_QT_WINDOWS, the
# cache, or built here the first time, about 50 minutes).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/setup.sh
source tools/windows/qt.sh

make_packages=no
presets=()
for argument in "$@"; do
    case $argument in
    --package) make_packages=yes ;;
    *) presets+=("$argument") ;;
    esac
done
[ ${#presets[@]} -eq 0 ] && presets=(windows)
[ $make_packages = yes ] && [[ ! " ${presets[*]} " =~ " windows " ]] && presets+=(windows)

extra=()
[ $make_packages = yes ] && extra+=(nsis)
molvaro_install_packages "${extra[@]}"
molvaro_windows_qt
echo "Qt for Windows: $MOLVARO_QT_PREFIX"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
    rm -rf "build/$preset/delivered"
    cmake --install "build/$preset" --prefix "build/$preset/delivered" --strip >/dev/null
    echo "Delivered folder: build/$preset/delivered ($(du -sh "build/$preset/delivered" | cut -f1))"
done

if [ $make_packages = yes ]; then
    mkdir -p build/packages
    (cd build/windows && cpack --config CPackConfig.cmake -B "$PWD/../packages" >/dev/null)
    rm -rf build/packages/_CPack_Packages
    ls -l build/packages/molvaro-institutions-*-windows-x86_64.*
fi
