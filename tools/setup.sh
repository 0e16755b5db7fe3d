# Shared set-up for ./test and ./run: installs the Debian packages the build
# needs (only those missing; the package index is refreshed first when
# something must be installed) and configures + builds one preset.
# Usage: source tools/setup.sh; molvaro_setup <preset> [targets...]
#        molvaro_install_packages [more packages...]

MOLVARO_PACKAGES=(cmake ninja-build g++ ccache pkg-config openssl libssl-dev
    qt6-base-dev qt6-base-private-dev qcoro-qt6-dev nlohmann-json3-dev
    libgl-dev libxcb1-dev libfontconfig-dev xvfb xauth imagemagick fonts-dejavu-core
    g++-mingw-w64-x86-64-posix wine64
    nginx poppler-utils dbus at-spi2-core python3-pyatspi)

# molvaro_install_packages [more packages...]: the build's packages and any
# others a script needs.
molvaro_install_packages() {
    local missing=() package
    for package in "${MOLVARO_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

molvaro_setup() {
    local preset=$1
    shift
    molvaro_install_packages
    # Paths below the source folder are cached relative to it, so two clones
    # of the project share one compiler cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
    cmake --preset "$preset" >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" -j "$(nproc)" --target "$@"
    else
        cmake --build --preset "$preset" -j "$(nproc)"
    fi
}
