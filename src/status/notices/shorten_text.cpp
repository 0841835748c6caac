/*
 * Walks UTF-8 text one scalar value at a time, so a cut never falls inside a character's bytes.
 * shorten_text sends the pieces and gaps of walk_words through one counter, so a collapsed space
 * uses up the limit like a letter.
 */
#include "status/notices/shorten_text.hpp"

#include "platform/text/unicode.hpp"

namespace tramil {
namespace {

// Calls `piece(bytes)` for each scalar value of `text` that is not white space, and `gap()` once
// for each run of white space between two of them.
template <class Piece, class Gap> void walk_words(std::string_view text, Piece&& piece, Gap&& gap) {
    bool pending_gap = false;
    bool started = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        auto scalar = text::decode_utf8(text, pos);
        if (!scalar) {
            ++pos;
        } else if (text::is_white_space(*scalar)) {
            // Leading white space leaves no gap because nothing has started; trailing white space
            // sets one that no later piece releases.
            pending_gap = started;
            continue;
        }
        if (pending_gap) {
            gap();
            pending_gap = false;
        }
        started = true;
        piece(text.substr(start, pos - start));
    }
}

} // namespace

bool is_blank(std::string_view text) {
    std::size_t pos = 0;
    // Empty text never enters the loop and counts as blank.
    while (pos < text.size()) {
        auto scalar = text::decode_utf8(text, pos);
        if (!scalar || !text::is_white_space(*scalar)) {
            return false;
        }
    }
    return true;
}

std::string shorten_text(std::string_view text, std::size_t limit) {
    std::string kept;
    std::size_t count = 0;
    bool cut = false;
    auto add = [&](std::string_view character) {
        // Exactly limit characters stay uncut; one more sets the mark. With limit 3, "ab cd" keeps
        // "ab ", meets c, drops the space and returns "ab…".
        if (count == limit) {
            cut = true;
        } else if (!cut) {
            kept += character;
            ++count;
        }
    };
    walk_words(text, add, [&] { add(" "); });
    if (!cut) {
        return kept;
    }
    while (!kept.empty() && kept.back() == ' ') {
        kept.pop_back();
    }
    return kept + "…";
}

} // namespace tramil
