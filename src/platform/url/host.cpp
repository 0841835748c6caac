/*
 * Turns the host part of a URL into its normalized text, or nothing when it is invalid.
 * parse_host() picks one of three routes: brackets mean IPv6, an opaque host is only checked and
 * percent-encoded, and anything else is decoded, converted to an ASCII domain and checked. A
 * domain whose last part looks numeric must then parse as IPv4. Addresses are parsed to numbers
 * and written back, so different spellings of one address end up as the same text.
 */
#include "platform/url/host.hpp"

#include "platform/url/code_points.hpp"
#include "platform/url/idna.hpp"
#include "platform/url/percent_encoding.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tramil::url::detail {
namespace {

// Any value above this fails every check below, so larger numbers are kept at it.
constexpr std::uint64_t ipv4_number_limit = std::uint64_t{1} << 32;

// Gives at least one part even for empty input, which is why callers may use back() unchecked.
// Empty parts are kept: "1..2" gives "1", "" and "2".
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// The prefix sets the radix: "0x7f" is 127 and "010" is 8, while "08" fails because 8 is no octal
// digit. A bare "0x" leaves no digits and counts as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        if (digit >= radix) {
            return std::nullopt;
        }
        // Growth stops at the limit, so a long number cannot wrap around 64 bits; its remaining
        // digits are still checked.
        if (value < ipv4_number_limit) {
            value = value * radix + digit;
        }
    }
    return value < ipv4_number_limit ? value : ipv4_number_limit;
}

bool ends_in_a_number(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    // One trailing dot is ignored, as in "1.2.3.4."; parse_ipv4() has to do the same.
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // Decimal digits are enough even when the number does not parse: "a.09" counts as numeric, so
    // parse_host() rejects it as a bad address instead of accepting it as a name.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    const std::uint64_t last = numbers.back();
    if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return std::nullopt;
    }
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) {
            out += '.';
        }
    }
    return out;
}

// `c` must already be a hex digit. 'F' is lowered to 'f' and gives 15.
unsigned hex_digit_value(char32_t c) {
    if (is_ascii_digit(c)) {
        return c - '0';
    }
    return ascii_lower(c) - 'a' + 10;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Reading past the end gives 0, which matches no separator or digit, so looking ahead needs no
    // bounds check.
    const auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0; };
    const auto eof = [&] { return pointer >= input.size(); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return std::nullopt;
        }
        pointer += 2;
        // "::" takes up one piece at least, hence the increment; `compress` is the index of the
        // first piece after it.
        compress = ++piece_index;
    }
    while (!eof()) {
        if (piece_index == 8) {
            return std::nullopt;
        }
        // The colon after a piece is consumed with that piece, so one found here is the second of
        // a "::". Only one "::" is allowed, as two would leave their lengths ambiguous.
        if (at(pointer) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && !eof() && is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + hex_digit_value(at(pointer));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.' && !eof()) {
            if (length == 0) {
                return std::nullopt;
            }
            // The digits just read as hex belong to a decimal IPv4 tail, so go back and read them
            // again.
            pointer -= length;
            // The tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece_index > 6) {
                return std::nullopt;
            }
            int numbers_seen = 0;
            while (!eof()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                if (eof() || !is_ascii_digit(at(pointer))) {
                    return std::nullopt;
                }
                while (!eof() && is_ascii_digit(at(pointer))) {
                    const unsigned number = at(pointer) - '0';
                    if (!ipv4_piece) {
                        // A first digit of 0 must stand alone: "0" passes, "01" is rejected at its
                        // second digit.
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    ++pointer;
                }
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (!eof() && at(pointer) == ':') {
            ++pointer;
            // A single colon at the very end, as in "1:", announces a piece that never comes.
            if (eof()) {
                return std::nullopt;
            }
        } else if (!eof()) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces read after "::" to the end, last one first, and leaves zeros in the
        // gap. "1::2:3" is read as 1, 0, 2, 3 with `compress` 2; two swaps give 1, 0, 0, 0, 0, 0,
        // 2, 3.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::size_t best_start = 8;
    // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below keeps
    // the earlier of two equal runs. A start of 8 matches no index, so nothing is shortened.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (i == best_start) {
            // After an earlier piece one colon is already written, so a second completes the "::";
            // at index 0 both are needed.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string piece;
        unsigned value = address[i];
        // Runs once even for 0, which must still give the digit "0".
        do {
            piece.insert(piece.begin(), digits[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        out += piece;
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

// '%' is not among the forbidden code points here, unlike in a domain, so existing escapes do not
// make the host fail.
std::optional<std::string> parse_opaque_host(std::u32string_view input) {
    for (char32_t c : input) {
        if (is_forbidden_host_code_point(c)) {
            return std::nullopt;
        }
    }
    return percent_encode(input, EncodeSet::C0Control);
}

} // namespace

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// The domain check comes after percent-decoding, so a '%' still present is literal and not
// allowed.
bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<std::string> parse_host(std::u32string_view input, bool is_opaque) {
    // Brackets are looked at before `is_opaque`, so an IPv6 address is parsed and normalized for
    // both kinds of host.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return std::nullopt;
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::nullopt;
        }
        return serialize_ipv6(*address);
    }
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    // Percent-decoded bytes read back as UTF-8 (invalid sequences as U+FFFD).
    const std::string domain = encode_utf8(decode_utf8(percent_decode(encode_utf8(input))));
    std::optional<std::string> ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) {
        return std::nullopt;
    }
    // Checked on the converted text, not on the input, so that a forbidden character written as an
    // escape is caught as well.
    for (char c : *ascii_domain) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    if (ends_in_a_number(*ascii_domain)) {
        const auto address = parse_ipv4(*ascii_domain);
        if (!address) {
            return std::nullopt;
        }
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

} // namespace tramil::url::detail
