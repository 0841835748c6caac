/*
 * Converts a label between code points and Punycode, in which the ASCII characters come first and
 * each other character follows as a variable-length number. That number packs the code point and
 * its place in the label into one value. adapt and threshold move the digit boundaries after each
 * number, so encoder and decoder must feed them the same values in the same order. PositionCounter
 * spares both from rescanning the label for every insertion. Arithmetic is held to 32-bit limits
 * inside 64-bit variables, and exceeding them yields nothing.
 */
#include "platform/url/punycode.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tramil::url::detail {
namespace {

constexpr std::uint64_t base = 36;
constexpr std::uint64_t t_min = 1;
constexpr std::uint64_t t_max = 26;
constexpr std::uint64_t skew = 38;
constexpr std::uint64_t damp = 700;
constexpr std::uint64_t initial_bias = 72;
constexpr std::uint64_t initial_n = 128;
constexpr std::uint64_t max_int = 0xFFFFFFFF;

std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first_time) {
    // The first delta is damped far more than later ones, since it also spans the jump from 128 to
    // the first code point. For adapt(745, 6, true): 745 / 700 = 1, 1 + 1 / 6 = 1, and 36 * 1 / 39
    // = 0 is the new bias.
    delta = first_time ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (base - t_min + 1) * delta / (delta + skew);
}

// A digit below the threshold of its place ends the number. With bias 72 the threshold is 1 for k
// = 36 and 72, and 26 for k = 108. The first test also keeps the unsigned subtraction from
// wrapping.
std::uint64_t threshold(std::uint64_t k, std::uint64_t bias) {
    if (k <= bias) {
        return t_min;
    }
    if (k >= bias + t_max) {
        return t_max;
    }
    return k - bias;
}

char encode_digit(std::uint64_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::optional<std::uint64_t> decode_digit(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint64_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint64_t>(c - 'A');
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint64_t>(c - '0' + 26);
    }
    return std::nullopt;
}

// Counts marked positions; both algorithms need "how many of these come before here" quickly.
class PositionCounter {
  public:
    // A Fenwick tree with 1-based entries: i & (~i + 1) is the lowest set bit of i and the length
    // of the block that tree_[i] sums. prefix(6) adds tree_[6] and tree_[4].
    explicit PositionCounter(std::size_t size) : tree_(size + 1, 0) {}
    void add(std::size_t position, int amount) {
        for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) {
            tree_[i] += amount;
        }
    }
    // Marked positions in [0, end).
    std::int64_t prefix(std::size_t end) const {
        std::int64_t sum = 0;
        for (std::size_t i = end; i > 0; i -= i & (~i + 1)) {
            sum += tree_[i];
        }
        return sum;
    }
    std::int64_t count(std::size_t begin, std::size_t end) const {
        return begin >= end ? 0 : prefix(end) - prefix(begin);
    }
    // The position of the rank-th (0-based) marked position; all counts must be 0 or 1.
    std::size_t find(std::int64_t rank) const {
        std::size_t position = 0;
        std::size_t step = 1;
        while (step * 2 < tree_.size()) {
            step *= 2;
        }
        for (; step > 0; step /= 2) {
            // Skips a block that holds no more than rank marks. With positions 0 and 2 of three
            // marked, find(1) skips the block of two, is left with rank 0 and returns 2. The rank
            // must be below the number of marks.
            if (position + step < tree_.size() && tree_[position + step] <= rank) {
                position += step;
                rank -= tree_[position];
            }
        }
        return position;
    }

  private:
    std::vector<std::int64_t> tree_;
};

} // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
    std::string out;
    std::vector<std::size_t> pending;
    PositionCounter lower(label.size()); // positions whose code point is below n
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] < 0x80) {
            out += static_cast<char>(label[i]);
            lower.add(i, 1);
        } else {
            pending.push_back(i);
        }
    }
    const std::uint64_t basic_count = out.size();
    std::uint64_t handled = basic_count;
    if (basic_count > 0) {
        out += '-';
    }
    // Equal code points must stay in label order, because from only moves right within a group.
    std::stable_sort(pending.begin(), pending.end(),
                     [&](std::size_t a, std::size_t b) { return label[a] < label[b]; });
    std::uint64_t n = initial_n;
    std::uint64_t delta = 0;
    std::uint64_t bias = initial_bias;
    std::size_t next = 0;
    while (next < pending.size()) {
        const std::uint64_t m = label[pending[next]];
        // Tested before the product is formed. The sorted order keeps m at or above n, so the
        // difference cannot wrap.
        if ((m - n) > (max_int - delta) / (handled + 1)) {
            return std::nullopt;
        }
        delta += (m - n) * (handled + 1);
        n = m;
        std::size_t from = 0;
        std::size_t group_end = next;
        while (group_end < pending.size() && label[pending[group_end]] == m) {
            const std::size_t position = pending[group_end];
            delta += static_cast<std::uint64_t>(lower.count(from, position));
            if (delta > max_int) {
                return std::nullopt;
            }
            // For "bücher" delta is 124 * 6 + 1 = 745, written as the digits 10, 21 and 0: "kva"
            // after "bcher-".
            std::uint64_t q = delta;
            for (std::uint64_t k = base;; k += base) {
                const std::uint64_t t = threshold(k, bias);
                if (q < t) {
                    break;
                }
                out += encode_digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += encode_digit(q);
            bias = adapt(delta, handled + 1, handled == basic_count);
            delta = 0;
            ++handled;
            from = position + 1;
            ++group_end;
        }
        // Lower characters to the right of the group count towards the next delta. Only then does
        // the group join lower, since its code point is below the next n.
        delta += static_cast<std::uint64_t>(lower.count(from, label.size()));
        for (; next < group_end; ++next) {
            lower.add(pending[next], 1);
        }
        ++delta;
        ++n;
        if (delta > max_int) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
    std::u32string basic;
    std::size_t in = 0;
    // No digit is written as '-', so the last one is the delimiter even when the ASCII part has
    // hyphens of its own.
    const std::size_t delimiter = encoded.rfind('-');
    if (delimiter != std::string_view::npos) {
        for (std::size_t k = 0; k < delimiter; ++k) {
            if (static_cast<unsigned char>(encoded[k]) >= 0x80) {
                return std::nullopt;
            }
            basic += static_cast<char32_t>(encoded[k]);
        }
        in = delimiter + 1;
    }
    // Insertions are recorded and placed at the end, so that a long label costs no
    // quadratic shifting.
    struct Insertion {
        std::size_t index;
        char32_t code_point;
    };
    std::vector<Insertion> insertions;
    std::uint64_t n = initial_n;
    std::uint64_t i = 0;
    std::uint64_t bias = initial_bias;
    while (in < encoded.size()) {
        const std::uint64_t old_i = i;
        std::uint64_t w = 1;
        for (std::uint64_t k = base;; k += base) {
            if (in >= encoded.size()) {
                return std::nullopt;
            }
            const auto digit = decode_digit(encoded[in++]);
            if (!digit || *digit > (max_int - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            const std::uint64_t t = threshold(k, bias);
            if (*digit < t) {
                break;
            }
            if (w > max_int / (base - t)) {
                return std::nullopt;
            }
            w *= base - t;
        }
        const std::uint64_t length = basic.size() + insertions.size() + 1;
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > max_int - n) {
            return std::nullopt;
        }
        // Undoes the packing: 745 with length 6 gives 745 / 6 = 124, so n = 252 (U+00FC), at index
        // 745 % 6 = 1.
        n += i / length;
        i %= length;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) {
            return std::nullopt;
        }
        insertions.push_back({static_cast<std::size_t>(i), static_cast<char32_t>(n)});
        // Moves past the inserted character, and makes old_i nonzero from here on, so that adapt
        // treats only the first number as the first.
        ++i;
    }
    const std::size_t total = basic.size() + insertions.size();
    std::u32string out(total, 0);
    PositionCounter free_slots(total);
    for (std::size_t slot = 0; slot < total; ++slot) {
        free_slots.add(slot, 1);
    }
    // Runs backwards, because only the last insertion's index is final; an earlier one counts
    // among the slots that later ones left free. Two insertions at index 0 put the second in slot
    // 0 and the first in slot 1.
    for (std::size_t k = insertions.size(); k-- > 0;) {
        const std::size_t slot = free_slots.find(static_cast<std::int64_t>(insertions[k].index));
        out[slot] = insertions[k].code_point;
        free_slots.add(slot, -1);
    }
    std::size_t next_basic = 0;
    // As many slots are still free as there are ASCII characters, which fill them in order.
    for (std::size_t slot = 0; slot < total && next_basic < basic.size(); ++slot) {
        if (free_slots.count(slot, slot + 1) == 1) {
            out[slot] = basic[next_basic++];
        }
    }
    return out;
}

} // namespace tramil::url::detail
