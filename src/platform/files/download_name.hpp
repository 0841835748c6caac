// The names downloaded files are saved under. A name comes from outside (a server's
// Content-Disposition, a page's download attribute), so it is made into one plain file name of
// the download folder: nothing that leads elsewhere (path separators), hides it (leading dots) or
// disguises it (control and text-direction characters), and short enough to take a number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tramil::files {

// The name of a download whose suggested name leaves nothing.
inline constexpr std::string_view UNNAMED_DOWNLOAD = "descarga";
// The longest safe name, in bytes: with " (9999)" it still fits the 255 bytes of a file name.
inline constexpr std::size_t SAFE_NAME_MAX_BYTES = 240;

// `suggested` (UTF-8; ill-formed sequences become U+FFFD) without path separators ('/', '\'),
// control characters (C0, DEL, C1) and the invisible characters that reorder text (U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069), then without leading dots and white space and
// trailing white space; UNNAMED_DOWNLOAD when nothing is left. A longer name than
// SAFE_NAME_MAX_BYTES is cut at a character boundary before its extension, which is kept.
std::string safe_file_name(std::string_view suggested);

// Where the extension of `name` starts ("informe.pdf" → 7; "copia.tar.gz" → 5, the ".tar" of a
// compressed archive goes with it), or its size when it has none (a dot at its start counts as
// none).
std::size_t extension_start(std::string_view name);

// The `n`th other name for `name` when it is taken: "nombre (n).ext"; `name` itself for 0.
std::string numbered_name(std::string_view name, unsigned n);

} // namespace tramil::files
