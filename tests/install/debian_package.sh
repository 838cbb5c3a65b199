#!/usr/bin/env bash
# Builds the Debian package from the built programs, in a folder of its own,
# and checks what it declares and what it holds.
#   debian_package.sh BUILD_DIR VERSION
set -euo pipefail

build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/packages.txt lists it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
shopt -s nullglob
debs=("$work"/out/velmora_*.deb)
[ ${#debs[@]} -eq 1 ] || { ls -la "$work/out"; fail "cpack made ${#debs[@]} packages named velmora_*.deb"; }
deb=${debs[0]}

# What it declares.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmora ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# Each needed package by name, whatever the version it asks for.
names=$(tr ',' '\n' <<<"$depends" | sed -e 's/^ *//' -e 's/[ (].*//')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
              libjpeg62-turbo libglib2.0-0 qt6-qpa-plugins libqt6svg6 fonts-liberation2 \
              libheif1 libjxl0.7 qt6-image-formats-plugins; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed"
done
! grep -- '-dev$' <<<"$names" || fail "Depends names a development package"
dpkg-deb -I "$deb" >"$work/info.txt" || fail "dpkg-deb -I"
grep -q '^ Description: ' "$work/info.txt" || fail "the package has no description"

# What it holds: the installed tree under /usr, nothing from the build.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents.txt"
for f in /usr/bin/velmora /usr/bin/vlm /usr/libexec/velmora/vlm-render /usr/libexec/velmora/vlm-print \
         /usr/libexec/velmora/velmora-codecs.so \
         /usr/share/applications/velmora.desktop /usr/share/mime/packages/velmora.xml \
         /usr/share/velmora/vlm.html /usr/share/man/man1/velmora.1 /usr/share/man/man1/vlm.1 \
         /usr/share/icons/hicolor/48x48/apps/velmora.png /usr/share/icons/hicolor/scalable/apps/velmora.svg \
         /usr/share/icons/hicolor/48x48/mimetypes/application-x-velmora-enciphered.png; do
  grep -qx "$f" "$work/contents.txt" || { cat "$work/contents.txt"; fail "the package lacks $f"; }
done
! grep -v '^/usr/' "$work/contents.txt" | grep -v '^/$' || fail "the package puts files outside /usr"
! grep -E '/usr/local|_test$|/tests?/' "$work/contents.txt" || fail "the package holds files of the build"
# Programs are stripped: the package carries no debugging sections.
dpkg-deb -x "$deb" "$work/root"
for program in usr/bin/velmora usr/bin/vlm; do
  ! readelf -S "$work/root/$program" | grep -q '\.debug_info' || fail "$program is not stripped"
done
echo "package $(basename "$deb"): all checks passed"
