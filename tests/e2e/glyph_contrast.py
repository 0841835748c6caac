"""How well a tray glyph stands out on dark, grey and light panels. Usage: glyph_contrast.py
FOLDER NAME, the icon folder and name as the tray item announces them. Draws the glyph as a host
that shows it unchanged would, and as a host that recolours symbolic icons to its panel's text
colour would (GTK's own loader for symbolic icons), at the sizes of panels, scale 2 included.
Prints one JSON object: for each way, panel and size, the share of the glyph's square that
differs clearly in lightness from the panel, and whether GTK took the icon as symbolic."""

import json
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

PANELS = {"dark": (0x1E, 0x1E, 0x1E), "grey": (0x5A, 0x5A, 0x5A), "light": (0xF2, 0xF2, 0xF2)}
# What a recolouring host draws with on each panel.
INK = {"dark": "#ffffff", "grey": "#ffffff", "light": "#2e3436"}
# (logical size, scale)
SIZES = [(16, 1), (22, 1), (24, 1), (32, 1), (48, 1), (16, 2), (24, 2)]
CLEAR = 0.35  # a difference of lightness, 0 to 1, that reads at a glance


def lightness(r, g, b):
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255


def share_clear(pixbuf, panel):
    width, height = pixbuf.get_width(), pixbuf.get_height()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    background = lightness(*panel)
    clear = 0
    for y in range(height):
        for x in range(width):
            at = y * stride + x * channels
            r, g, b = data[at], data[at + 1], data[at + 2]
            alpha = data[at + 3] / 255 if channels == 4 else 1.0
            shown = [alpha * c + (1 - alpha) * p for c, p in zip((r, g, b), panel)]
            if abs(lightness(*shown) - background) >= CLEAR:
                clear += 1
    return clear / (width * height)


def main():
    folder, name = sys.argv[1], sys.argv[2]
    theme = Gtk.IconTheme.new()
    theme.set_search_path([folder])
    result = {"plain": {}, "recoloured": {}, "symbolic": True, "pixels": {}}
    for panel_name, panel in PANELS.items():
        for size, scale in SIZES:
            key = f"{panel_name} {size}@{scale}"
            info = theme.lookup_icon_for_scale(name, size, scale, Gtk.IconLookupFlags.FORCE_SIZE)
            if info is None:
                print(json.dumps({"error": f"no icon {name} in {folder}"}))
                return 1
            plain = info.load_icon()
            result["plain"][key] = share_clear(plain, panel)
            ink = Gdk.RGBA()
            ink.parse(INK[panel_name])
            recoloured, symbolic = info.load_symbolic(ink, None, None, None)
            result["recoloured"][key] = share_clear(recoloured, panel)
            result["symbolic"] = result["symbolic"] and bool(symbolic)
            result["pixels"][key] = [recoloured.get_width(), recoloured.get_height()]
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
