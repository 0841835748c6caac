#!/usr/bin/env bash
# Draws every icon from the one master icons/icon.svg:
#   32x32.png, 128x128.png, 128x128@2x.png (256), icon.png (512)  the bundle icons
#   icon.icns                                                     the same, in an ICNS container
#   32x32.rgba                                                    the window icon's raw RGBA pixels
#   64x64.png                                                     the 64 px desktop theme icon
# The tray glyph, icons/tray-symbolic.svg, is drawn by hand on the 16 px grid of symbolic icons;
# from it:
#   tray/<N>x<N>[@2].png     the glyph at the sizes of the hicolor theme's folders, for the XEmbed
#                            tray, where Tramil draws the icon itself without an SVG renderer
# The boot page's logo, ui/logo.svg, gives:
#   ui/logo.png, ui/logo@2x.png  the logo at 64 px and 128 px, so that the page needs no SVG image
# The results are committed; the build embeds them and needs none of the tools used here.
# Needs an SVG renderer (rsvg-convert, or gdk-pixbuf-thumbnailer with the SVG loader), ImageMagick
# and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
icons=$root/icons
master=$icons/icon.svg
source "$root/scripts/lib/need.sh"
need convert imagemagick
need identify imagemagick
need python3 python3
command -v gdk-pixbuf-thumbnailer >/dev/null || need rsvg-convert librsvg2-bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { # svg size out.png
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert -w "$2" -h "$2" -o "$work/raw.png" "$1"
  else
    gdk-pixbuf-thumbnailer -s "$2" "$1" "$work/raw.png"
  fi
  # 8-bit RGBA, without time stamps or renderer notes, so that the same master gives the same bytes.
  convert "$work/raw.png" -strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt \
    "PNG32:$3"
  local got
  got=$(identify -format '%wx%h' "$3")
  if [ "$got" != "$2x$2" ]; then
    echo "make-icons: $3 came out $got, not $2x$2" >&2
    exit 1
  fi
}

for size in 32 64 128 256 512 1024; do
  render "$master" "$size" "$work/$size.png"
done


render "$root/ui/logo.svg" 64 "$work/logo.png"
render "$root/ui/logo.svg" 128 "$work/logo@2x.png"

convert "$work/32.png" -depth 8 "rgba:$work/32x32.rgba"

tray_folders="16x16 22x22 24x24 32x32 48x48 16x16@2 22x22@2 24x24@2 32x32@2"
mkdir -p "$work/tray"
for folder in $tray_folders; do
  side=${folder%%x*}
  scale=1
  [[ $folder == *@2 ]] && scale=2
  render "$icons/tray-symbolic.svg" $((side * scale)) "$work/tray/$folder.png"
done

python3 - "$work" <<'PY'
import os, struct, sys

work = sys.argv[1]
# ICNS: the magic 'icns' and the total length, then entries of a type, their own length
# (header included) and a PNG.
entries = [(b"ic11", 32), (b"ic12", 64), (b"ic07", 128), (b"ic13", 256), (b"ic08", 256),
           (b"ic14", 512), (b"ic09", 512), (b"ic10", 1024)]
body = b""
for kind, size in entries:
    with open(os.path.join(work, f"{size}.png"), "rb") as f:
        png = f.read()
    body += kind + struct.pack(">I", 8 + len(png)) + png
with open(os.path.join(work, "icon.icns"), "wb") as f:
    f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY

install_file() { # from to: replace in one step, so that a reader never sees half a file
  local to=$icons/$2
  mkdir -p "$(dirname "$to")"
  cp "$1" "$(dirname "$to")/.$(basename "$to").tmp"
  mv "$(dirname "$to")/.$(basename "$to").tmp" "$to"
}
install_file "$work/32.png" 32x32.png
install_file "$work/64.png" 64x64.png
install_file "$work/128.png" 128x128.png
install_file "$work/256.png" 128x128@2x.png
install_file "$work/512.png" icon.png
install_file "$work/icon.icns" icon.icns
install_file "$work/32x32.rgba" 32x32.rgba
for folder in $tray_folders; do
  install_file "$work/tray/$folder.png" "tray/$folder.png"
done
install_file "$work/logo.png" ../ui/logo.png
install_file "$work/logo@2x.png" ../ui/logo@2x.png
echo "make-icons: icons written to $icons and the logo to $root/ui"
