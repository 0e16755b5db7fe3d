#!/usr/bin/env bash
# Builds the Debian package of the delivered folder from a configured and
# built Linux build tree.
#
# Usage: tools/linux/package-deb.sh [build folder] [output folder]
#        (defaults: build/ci and build/packages)
#
# Writes <output folder>/molvaro-institutions_<version>_<architecture>.deb:
#   /usr/lib/molvaro-institutions/        the delivered folder (cmake --install)
#   /usr/bin/molvaro-institutions         a link to the executable there
#   /usr/share/applications/…desktop      the desktop entry
#   /usr/share/icons/hicolor/…            the icon, in each size the Windows icon carries
#   /usr/share/man/man1/…1.gz             the manual page
#   /usr/share/doc/molvaro-institutions/  copyright and changelog
# The version is the one in the project's CMakeLists.txt, the architecture
# dpkg's; Depends is computed by dpkg-shlibdeps. Set SOURCE_DATE_EPOCH to pin
# the dates in the package (default: the time of the checked-out commit).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/setup.sh

build=${1:-build/ci}
output=${2:-build/packages}
package=molvaro-institutions
maintainer=${MOLVARO_DEB_MAINTAINER:-"Molvaro <support@molvaro.com>"}

[ -f "$build/CMakeCache.txt" ] || { echo "Not a configured build folder: $build" >&2; exit 1; }
[ -x "$build/host/molvaro_institution" ] || { echo "Not built yet (no host executable): $build" >&2; exit 1; }
molvaro_install_packages dpkg-dev binutils file imagemagick desktop-file-utils

# The program's version, as project() declares it.
version=$(sed -nE 's/^project\([^)]*VERSION[[:space:]]+([0-9][0-9.]*).*/\1/p' CMakeLists.txt | head -n 1)
[ -n "$version" ] || { echo "No project version found in CMakeLists.txt" >&2; exit 1; }
architecture=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps wants a source tree: debian/control, and the package's tree
# below debian/ with its DEBIAN folder (that is how it recognises the
# package's own libraries and expands $ORIGIN).
root="$work/debian/$package"
lib="$root/usr/lib/$package"
mkdir -p "$root/DEBIAN"

# The delivered folder.
cmake --install "$build" --prefix "$lib" >/dev/null

# Strip what the RelWithDebInfo build keeps for debugging, the way Debian's
# own packaging does, and give every file its proper mode.
while IFS= read -r -d '' file; do
    case "$(file -b "$file")" in
        *ELF*executable*) strip --remove-section=.comment --remove-section=.note "$file" ;;
        *ELF*shared\ object*) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
    esac
done < <(find "$lib" -type f -print0)
find "$lib" -type d -exec chmod 0755 {} +
find "$lib" -type f -exec chmod 0644 {} +
chmod 0755 "$lib/molvaro_institution"

# The command. The program finds data/ from its real location, so a link is enough.
install -d -m 0755 "$root/usr/bin"
ln -s "../lib/$package/molvaro_institution" "$root/usr/bin/$package"

# The desktop entry.
install -d -m 0755 "$root/usr/share/applications"
cat > "$root/usr/share/applications/$package.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Molvaro Institutions
GenericName=School Administration
Comment=Manage your school's students, classes, contests and subscription on the Molvaro platform
Exec=$package
Icon=$package
Terminal=false
Categories=Education;Chemistry;
Keywords=school;students;classes;contests;chemistry;
EOF
chmod 0644 "$root/usr/share/applications/$package.desktop"
desktop-file-validate "$root/usr/share/applications/$package.desktop"

# The icon, taken from the Windows icon in each size it carries.
icon=host/windows/resources/app_icon.ico
frame=0
for size in $(identify -format '%w\n' "$icon"); do
    folder="$root/usr/share/icons/hicolor/${size}x${size}/apps"
    install -d -m 0755 "$folder"
    convert "${icon}[$frame]" -strip "PNG32:$folder/$package.png"
    chmod 0644 "$folder/$package.png"
    frame=$((frame + 1))
done

# The manual page.
install -d -m 0755 "$root/usr/share/man/man1"
cat > "$work/$package.1" <<EOF
.TH MOLVARO-INSTITUTIONS 1 "$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)" "Molvaro Institutions $version" "User Commands"
.SH NAME
molvaro-institutions \- desktop administration client for schools on the Molvaro platform
.SH SYNOPSIS
.B molvaro-institutions
.SH DESCRIPTION
.B Molvaro Institutions
is the desktop administration client that schools use with the Molvaro
chemistry learning platform.
An administrator signs in and manages the institution's profile, students,
classes and membership requests, its contests, the platform competitions it
enters, its subscription and payments, and support tickets.
.PP
Everything lives on the platform's HTTPS API; the program keeps no data of
its own.
It takes no arguments of its own; the standard Qt options, such as
.BR \-platform ,
are accepted.
.SH FILES
.TP
.I /usr/lib/molvaro-institutions/
The program, its engine and plug-ins, and its application library in
.IR data/ .
EOF
gzip -9n < "$work/$package.1" > "$root/usr/share/man/man1/$package.1.gz"
chmod 0644 "$root/usr/share/man/man1/$package.1.gz"

# Copyright and changelog. The version carries no Debian revision (the
# package is made here, with the program), so the changelog is changelog.gz.
doc="$root/usr/share/doc/$package"
install -d -m 0755 "$doc"
# The years of the program's history: from its first commit to this one.
years=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)
first=$(git log --format=%cd --date=format:%Y 2>/dev/null | tail -n 1)
[ -n "$first" ] && [ "$first" != "$years" ] && years="$first-$years"
cat > "$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Molvaro Institutions
Upstream-Contact: $maintainer

Files: *
Copyright: $years Molvaro
License: proprietary
 Copyright (C) $years Molvaro. All rights reserved.
EOF
cat > "$work/changelog" <<EOF
$package ($version) unstable; urgency=medium

  * Molvaro Institutions $version.

 -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
gzip -9n < "$work/changelog" > "$doc/changelog.gz"
chmod 0644 "$doc/copyright" "$doc/changelog.gz"

# Depends: the libraries the executable, the engine, the plug-ins and the
# application library link to. The package's own libraries sit in its
# private folder and have no version in their names; dpkg-shlibdeps finds
# them through $ORIGIN and leaves them out.
cat > "$work/debian/control" <<EOF
Source: $package

Package: $package
Architecture: any
EOF
mapfile -t binaries < <(cd "$work" && find "${lib#"$work/"}" -type f \( -name '*.so' -o -name molvaro_institution \) | sort)
depends=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$work/shlibdeps.log" |
          sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }
# The package's own libraries have no version in their names, which
# dpkg-shlibdeps remarks on for each; anything else it says is shown.
grep -v "can't extract name and version from library name 'libmolvaro_" "$work/shlibdeps.log" >&2 || true
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat > "$root/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: education
Priority: optional
Description: desktop administration client for schools on the Molvaro platform
 Molvaro Institutions is the desktop administration client that schools use
 with the Molvaro chemistry learning platform. An administrator signs in and
 manages the institution's profile, students, classes and membership
 requests, its contests, the platform competitions it enters, its
 subscription and payments, and support tickets.
 .
 Everything lives on the platform's HTTPS API; the program keeps no data of
 its own.
EOF
(cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +

mkdir -p "$output"
deb="$output/${package}_${version}_${architecture}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
