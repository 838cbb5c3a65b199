#!/usr/bin/env bash
# Installs the built programs into a temporary prefix and checks the tree as
# a desktop would use it: the files in their places, the desktop entry, the
# file type of enciphered files and the program that opens them, the help,
# and vlm's helpers off the PATH.
#   install_tree.sh BUILD_DIR VERSION
set -euo pipefail

build=$1
version=$2
for tool in desktop-file-validate update-desktop-database update-mime-database xdg-mime mimetype; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/packages.txt lists it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# The programs, and the helpers off the PATH.
for f in bin/velmora bin/vlm libexec/velmora/vlm-render libexec/velmora/vlm-print; do
  [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in vlm-render vlm-print; do
  [ ! -e "$prefix/bin/$f" ] || fail "$f is on the PATH"
done
# The HEIF and JPEG XL decoders' module, which the program loads from there,
# and so does vlm render, which links none of their libraries.
[ -s "$prefix/libexec/velmora/velmora-codecs.so" ] || fail "the decoders' module is not installed"
corpus=$(cd "$(dirname "$0")/../../.." && pwd)/shared/corpus
for picture in heic/pillowheif_pug.heic jxl/jxlconf_alpha_premultiplied.jxl; do
  QT_QPA_PLATFORM=offscreen "$prefix/bin/vlm" render --fit "$corpus/$picture" "$work/rendered.png" ||
    fail "the installed vlm render cannot show $picture"
done
! ldd "$prefix/libexec/velmora/vlm-render" | grep -q 'libheif\|libjxl' || fail "vlm-render links a decoder it loads on demand"

# Data, manual pages, the file type, the desktop entry and the icons.
share=$prefix/share
for f in velmora/vlm.html man/man1/velmora.1 man/man1/vlm.1 mime/packages/velmora.xml \
         applications/velmora.desktop icons/hicolor/scalable/apps/velmora.svg \
         icons/hicolor/scalable/mimetypes/application-x-velmora-enciphered.svg; do
  [ -s "$share/$f" ] || fail "$f is missing"
done
png_size() {  # file -> "WxH" from the PNG header
  local w h
  w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
  echo "${w}x${h}"
}
for size in 16 22 24 32 48 64 128 256; do
  for icon in apps/velmora mimetypes/application-x-velmora-enciphered; do
    f=$share/icons/hicolor/${size}x${size}/$icon.png
    [ -s "$f" ] || fail "$f is missing"
    [ "$(png_size "$f")" = "${size}x${size}" ] || fail "$f is $(png_size "$f"), not ${size}x${size}"
  done
done

entry=$share/applications/velmora.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
grep -qx 'Exec=velmora %f' "$entry" || fail "the entry does not start velmora with the file"
grep -q '^MimeType=.*application/x-velmora-enciphered;' "$entry" || fail "the entry does not open enciphered files"
grep -qx 'Icon=velmora' "$entry" || fail "the entry's icon is not the installed one"

# The manual pages name this version, and nothing is left unfilled.
for page in velmora vlm; do
  grep -q "Velmora $version" "$share/man/man1/$page.1" || fail "$page.1 does not name version $version"
  ! grep -n '@[A-Z]*@' "$share/man/man1/$page.1" || fail "$page.1 has a placeholder left"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  fi
done
for section in browsing viewing enciphering passphrase slideshow printing settings vlm; do
  grep -q "id=\"$section\"" "$share/velmora/vlm.html" || fail "the guide has no section $section"
done

# As a desktop sees the tree: a .kqf file is of our type, and our entry
# opens it. Only the prefix and empty folders of the user's own count.
mkdir -p "$work/home/data" "$work/home/config" "$work/etc"
update-mime-database "$share/mime" >/dev/null 2>&1
update-desktop-database "$share/applications"
: >"$work/holiday.jpg.kqf"
desk=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
      XDG_DATA_HOME="$work/home/data" XDG_DATA_DIRS="$share" XDG_CONFIG_HOME="$work/home/config"
      XDG_CONFIG_DIRS="$work/etc" HOME="$work/home")
type=$("${desk[@]}" xdg-mime query filetype "$work/holiday.jpg.kqf")
[ "$type" = "application/x-velmora-enciphered" ] || fail "xdg-mime names the type of a .kqf file \"$type\""
app=$("${desk[@]}" xdg-mime query default application/x-velmora-enciphered)
[ "$app" = "velmora.desktop" ] || fail "xdg-mime names \"$app\" as the program for enciphered files"
grep -q 'Velmora enciphered file' "$share/mime/application/x-velmora-enciphered.xml" \
  || fail "the type's comment is not \"Velmora enciphered file\""
# An age file is of the age type by its name, and by its first line whatever
# its name; our entry opens it.
: >"$work/holiday.jpg.age"
printf 'age-encryption.org/v1\n-> scrypt c2FsdHNhbHRzYWx0c2FsdA 18\n' >"$work/renamed"
for file in holiday.jpg.age renamed; do
  type=$("${desk[@]}" xdg-mime query filetype "$work/$file")
  [ "$type" = "application/x-age-encrypted" ] || fail "xdg-mime names the type of $file \"$type\""
done
app=$("${desk[@]}" xdg-mime query default application/x-age-encrypted)
[ "$app" = "velmora.desktop" ] || fail "xdg-mime names \"$app\" as the program for age files"

# The installed vlm finds its helpers where they were installed.
for command in render print; do
  env QT_QPA_PLATFORM=offscreen "$prefix/bin/vlm" "$command" --help >"$work/help.txt" 2>&1 \
    || { cat "$work/help.txt"; fail "the installed vlm $command does not start its helper"; }
  grep -q "Usage: vlm $command" "$work/help.txt" || { cat "$work/help.txt"; fail "vlm $command --help"; }
done
"$prefix/bin/vlm" --version | grep -q "$version" || fail "vlm --version does not name $version"
echo "installed tree at a temporary prefix: all checks passed"
