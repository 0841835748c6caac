"""Where colours lie in a screenshot: the bands of rows in which a colour appears, with their
horizontal extent. Enough to tell the boot screen's views apart and to find its button."""

import subprocess
from collections import namedtuple

from harness import check, ppm_pixels

# Rows top..bottom (inclusive) in which the colour appears, between columns left..right, with
# `pixels` matching pixels in all. Coordinates are those of the screen.
Band = namedtuple("Band", "top bottom left right pixels")


class Region:
    """The pixels of the rectangle (x, y, width, height) of a screenshot."""

    def __init__(self, png, rect):
        self.x, self.y, self.width, self.height = rect
        result = subprocess.run(
            ["convert", png, "-crop", f"{self.width}x{self.height}+{self.x}+{self.y}", "+repage",
             "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
        check(result.returncode == 0, f"convert: {result.stderr.decode().strip()}")
        self._pixels = _ppm_pixels(result.stdout, self.width, self.height)

    def bands(self, colour, tolerance=6, gap=2):
        """The bands of rows holding pixels within `tolerance` per channel of `colour`, top to
        bottom; rows less than `gap` rows apart belong to one band."""
        row_bytes = self.width * 3
        found = []
        wanted = {}
        for row in range(self.height):
            data = self._pixels[row * row_bytes:(row + 1) * row_bytes]
            columns = []
            for column, pixel in enumerate(zip(data[0::3], data[1::3], data[2::3])):
                near = wanted.get(pixel)
                if near is None:
                    near = wanted[pixel] = all(abs(a - b) <= tolerance
                                               for a, b in zip(pixel, colour))
                if near:
                    columns.append(column)
            if not columns:
                continue
            top = self.y + row
            left, right = self.x + columns[0], self.x + columns[-1]
            if found and top - found[-1].bottom <= gap:
                last = found[-1]
                found[-1] = Band(last.top, top, min(last.left, left), max(last.right, right),
                                 last.pixels + len(columns))
            else:
                found.append(Band(top, top, left, right, len(columns)))
        return found


def width(band):
    return band.right - band.left + 1


def height(band):
    return band.bottom - band.top + 1


def centre(band):
    return (band.left + band.right) // 2, (band.top + band.bottom) // 2


def _ppm_pixels(data, width, height):
    got_width, got_height, pixels = ppm_pixels(data)
    check((got_width, got_height) == (width, height),
          f"unexpected image size {got_width}x{got_height}")
    return pixels


def page_area(png, rect, background, tolerance=3):
    """The part of the window rectangle `rect` from the first row whose pixel near the left edge
    has the page's `background` colour down to the window's bottom: the page without whatever the
    window shows above it (a menu bar). None while no row has that colour."""
    x, y, w, h = rect
    rows = Region(png, (x + 2, y, 1, h)).bands(background, tolerance)
    if not rows:
        return None
    top = rows[0].top
    return x, top, w, y + h - top
