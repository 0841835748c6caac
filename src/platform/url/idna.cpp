/*
 * Turns a UTF-8 domain into its ASCII form, or refuses it. A pure ASCII domain with no xn-- label
 * is just lowered; any other is mapped code point by code point, normalized to NFC and cut at its
 * dots, and then each label is validated and, if it is not ASCII, Punycode-encoded. The mapping
 * comes from libidn2, NFC and the character properties from libunistring. The labels are also
 * gathered in Unicode form, because the bidi rule can be judged only once all of them are known. A
 * second entry point runs that bidi check alone on a domain already in ASCII form.
 */
#include "platform/url/idna.hpp"

#include "platform/url/code_points.hpp"
#include "platform/url/punycode.hpp"

#include <cstdlib>
#include <idn2.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unictype.h>
#include <uninorm.h>
#include <vector>

namespace tramil::url::detail {
namespace {

// The four code points that non-transitional processing keeps while transitional processing
// maps them (ß, final sigma, ZWNJ, ZWJ).
bool is_deviation(char32_t c) {
    return c == 0xDF || c == 0x3C2 || c == 0x200C || c == 0x200D;
}

struct Idn2Free {
    void operator()(char* p) const { idn2_free(p); }
};

// `text` goes to the library as a C string, so it must hold no NUL; the probe built in
// map_code_point, two digits around a non-ASCII code point, has none.
std::optional<std::string> idn2_lookup(const std::string& text, int flags) {
    char* raw = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&raw), flags);
    // Ownership is taken before the result code is read, so the error return releases the string
    // too. unique_ptr does not call its deleter on a null pointer.
    std::unique_ptr<char, Idn2Free> out(raw);
    if (rc != IDN2_OK || !out) {
        return std::nullopt;
    }
    return std::string(out.get());
}

// Empty labels are kept: "a..b" gives "a", "" and "b", "a." gives "a" and "", and an empty text
// gives one empty label. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_labels(std::string_view text) {
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        labels.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return labels;
        }
        start = dot + 1;
    }
}

// Matches lower case only, so the text must already be mapped or otherwise in lower case.
bool has_ace_prefix(std::u32string_view label) {
    return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' &&
           label[3] == '-';
}

// The UTS #46 mapping of one non-ASCII code point, taken from libidn2's table. libidn2 maps
// only as part of a whole-label lookup, whose label rules would judge the code point alone
// (a lone combining mark, a mapping to "-"); between two digits none of them applies, and
// transitional mode adds no IDNA2008 rules. Transitional and non-transitional mapping differ
// only on the deviations, which are kept as they are. Nothing when the code point is
// disallowed.
std::optional<std::u32string> map_code_point(char32_t c) {
    if (is_deviation(c)) {
        return std::u32string(1, c);
    }
    // For U+00DC the probe is "0Ü0"; libidn2 returns it as an A-label that decodes to "0ü0", and
    // cutting off the digits leaves "ü".
    std::string probe = "0";
    append_utf8(probe, c);
    probe += '0';
    const std::optional<std::string> ascii =
        idn2_lookup(probe, IDN2_TRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
    if (!ascii) {
        return std::nullopt;
    }
    std::u32string mapped;
    bool first = true;
    // A code point can map to a dot, which splits the probe: U+3002 gives "0.0". The labels are
    // joined again with dots, so the framed part comes out as ".".
    for (std::string_view label : split_labels(*ascii)) {
        if (!first) {
            mapped += '.';
        }
        first = false;
        const std::u32string ascii_label = decode_utf8(label);
        if (has_ace_prefix(ascii_label)) {
            const auto decoded = punycode_decode(label.substr(4));
            if (!decoded) {
                return std::nullopt;
            }
            mapped += *decoded;
        } else {
            mapped += ascii_label;
        }
    }
    // Both digits must still frame the result, or the part between them cannot be told apart. A
    // result of "00" passes and gives an empty mapping, which is how an ignored code point gets
    // dropped.
    if (mapped.size() < 2 || mapped.front() != '0' || mapped.back() != '0') {
        return std::nullopt;
    }
    return mapped.substr(1, mapped.size() - 2);
}

// Remembers the mapping of each non-ASCII code point, so that repeats, and the second mapping done
// by is_valid_label, need no further libidn2 lookup. map() writes to the cache, so one object must
// not be used from two threads at once.
class Mapper {
  public:
    // The mapping step: every code point mapped, ignored ones dropped. Nothing when one is
    // disallowed.
    std::optional<std::u32string> map(std::u32string_view text) {
        std::u32string out;
        out.reserve(text.size());
        for (char32_t c : text) {
            // ASCII never reaches the probe: letters are lowered and the rest, symbols included,
            // is left alone.
            if (c < 0x80) {
                out += ascii_lower(c);
                continue;
            }
            auto found = cache_.find(c);
            if (found == cache_.end()) {
                found = cache_.emplace(c, map_code_point(c)).first;
            }
            if (!found->second) {
                return std::nullopt;
            }
            out += *found->second;
        }
        return out;
    }

  private:
    std::map<char32_t, std::optional<std::u32string>> cache_;
};

// Nothing only when memory runs out.
std::optional<std::u32string> nfc(const std::u32string& text) {
    if (text.empty()) {
        return text;
    }
    std::size_t length = 0;
    // With a null result buffer libunistring allocates the output with malloc, hence std::free.
    // The output has no terminator, so `length` alone marks its end.
    std::unique_ptr<std::uint32_t, decltype(&std::free)> normalized(
        u32_normalize(UNINORM_NFC, reinterpret_cast<const std::uint32_t*>(text.data()), text.size(),
                      nullptr, &length),
        &std::free);
    if (!normalized) {
        return std::nullopt;
    }
    return std::u32string(reinterpret_cast<const char32_t*>(normalized.get()), length);
}

bool is_virama(char32_t c) {
    return uc_combining_class(c) == UC_CCC_VR;
}

int joining_type(char32_t c) {
    return uc_joining_type(c);
}

// RFC 5892 appendix A.1 and A.2.
bool joiners_allowed(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != 0x200C && label[i] != 0x200D) {
            continue;
        }
        // A virama right before the joiner allows both ZWNJ and ZWJ. Without one ZWJ is refused,
        // while ZWNJ gets a second chance from its neighbours' joining types.
        if (i > 0 && is_virama(label[i - 1])) {
            continue;
        }
        if (label[i] == 0x200D) {
            return false;
        }
        // Skips transparent code points to the left, then needs a left- or dual-joining one. With
        // U+0628 (dual-joining) on both sides a ZWNJ passes; between "a" and "b" it fails, as
        // Latin letters do not join.
        std::size_t before = i;
        while (before > 0 && joining_type(label[before - 1]) == UC_JOINING_TYPE_T) {
            --before;
        }
        if (before == 0) {
            return false;
        }
        const int left = joining_type(label[before - 1]);
        if (left != UC_JOINING_TYPE_L && left != UC_JOINING_TYPE_D) {
            return false;
        }
        // The same to the right, where a right- or dual-joining code point is needed. Running off
        // either end of the label fails.
        std::size_t after = i + 1;
        while (after < label.size() && joining_type(label[after]) == UC_JOINING_TYPE_T) {
            ++after;
        }
        if (after == label.size()) {
            return false;
        }
        const int right = joining_type(label[after]);
        if (right != UC_JOINING_TYPE_R && right != UC_JOINING_TYPE_D) {
            return false;
        }
    }
    return true;
}

// Arabic numbers (AN) count as right-to-left here, so a label with such digits and no letters
// still makes the whole domain a bidi domain.
bool is_rtl_class(int bidi) {
    return bidi == UC_BIDI_R || bidi == UC_BIDI_AL || bidi == UC_BIDI_AN;
}

bool has_rtl(std::u32string_view label) {
    for (char32_t c : label) {
        if (is_rtl_class(uc_bidi_class(c))) {
            return true;
        }
    }
    return false;
}

// RFC 5893 section 2, for a label of a domain that has right-to-left labels.
bool satisfies_bidi_rule(std::u32string_view label) {
    // Empty labels, such as the one after a trailing dot, break no rule.
    if (label.empty()) {
        return true;
    }
    // The first code point sets the direction. A digit is none of the three classes, so "1a" fails
    // once another label of the domain is right-to-left.
    const int first = uc_bidi_class(label[0]);
    if (first != UC_BIDI_L && first != UC_BIDI_R && first != UC_BIDI_AL) {
        return false;
    }
    std::size_t end = label.size();
    // Trailing nonspacing marks are passed over, so the end of the label is judged by the
    // character that carries them.
    while (end > 0 && uc_bidi_class(label[end - 1]) == UC_BIDI_NSM) {
        --end;
    }
    if (end == 0) {
        return false;
    }
    const int last = uc_bidi_class(label[end - 1]);
    // A left-to-right label may hold no R, AL or AN and must end in a letter or European digit:
    // "a-" fails, because the hyphen has class ES.
    if (first == UC_BIDI_L) {
        for (char32_t c : label) {
            const int bidi = uc_bidi_class(c);
            if (bidi != UC_BIDI_L && bidi != UC_BIDI_EN && bidi != UC_BIDI_ES &&
                bidi != UC_BIDI_CS && bidi != UC_BIDI_ET && bidi != UC_BIDI_ON &&
                bidi != UC_BIDI_BN && bidi != UC_BIDI_NSM) {
                return false;
            }
        }
        return last == UC_BIDI_L || last == UC_BIDI_EN;
    }
    // A right-to-left label may hold no L, and may use European or Arabic digits but not a mix of
    // both.
    bool has_en = false;
    bool has_an = false;
    for (char32_t c : label) {
        const int bidi = uc_bidi_class(c);
        if (bidi != UC_BIDI_R && bidi != UC_BIDI_AL && bidi != UC_BIDI_AN && bidi != UC_BIDI_EN &&
            bidi != UC_BIDI_ES && bidi != UC_BIDI_CS && bidi != UC_BIDI_ET && bidi != UC_BIDI_ON &&
            bidi != UC_BIDI_BN && bidi != UC_BIDI_NSM) {
            return false;
        }
        has_en = has_en || bidi == UC_BIDI_EN;
        has_an = has_an || bidi == UC_BIDI_AN;
    }
    if (has_en && has_an) {
        return false;
    }
    return last == UC_BIDI_R || last == UC_BIDI_AL || last == UC_BIDI_EN || last == UC_BIDI_AN;
}

bool is_ascii(std::u32string_view text) {
    for (char32_t c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// CheckBidi: in a domain with a right-to-left label, every label keeps the bidi rule.
bool bidi_rule_holds(const std::vector<std::u32string>& labels) {
    bool bidi_domain = false;
    // Two passes are needed: a right-to-left label at the end also puts the labels before it under
    // the rule.
    for (const auto& label : labels) {
        bidi_domain = bidi_domain || has_rtl(label);
    }
    if (!bidi_domain) {
        return true;
    }
    for (const auto& label : labels) {
        if (!satisfies_bidi_rule(label)) {
            return false;
        }
    }
    return true;
}

// The validity criteria of UTS #46 section 4.1 that hold per label.
bool is_valid_label(const std::u32string& label, Mapper& mapper, bool decoded) {
    // Empty labels are valid here; domain_to_ascii refuses only a result that is empty as a whole.
    if (label.empty()) {
        return true;
    }
    // Ordinary labels were cut from text already in NFC, so this matters for decoded ones, whose
    // Punycode can spell any sequence. A failed normalization also counts as invalid.
    if (nfc(label) != std::optional(label)) {
        return false;
    }
    // Only code points that map to themselves are valid in a label; a decoded A-label must
    // also hold no dot and no second prefix.
    if (!is_ascii(label)) {
        // map() lowers ASCII as well, so a decoded label with a capital beside its non-ASCII code
        // points is refused. Deviations map to themselves and pass.
        const auto mapped = mapper.map(label);
        if (!mapped || *mapped != label) {
            return false;
        }
    }
    if (decoded && (has_ace_prefix(label) || label.find('.') != std::u32string::npos)) {
        return false;
    }
    // A label must not begin with a combining mark, which would attach to the dot or text before
    // it.
    if (uc_is_general_category(label[0], UC_CATEGORY_M)) {
        return false;
    }
    return joiners_allowed(label);
}

// The labels in Unicode form (A-labels decoded) for the bidi check; nothing when an A-label
// does not decode.
std::optional<std::vector<std::u32string>> unicode_labels(std::string_view ascii) {
    std::vector<std::u32string> labels;
    for (std::string_view label : split_labels(ascii)) {
        std::u32string code_points = decode_utf8(label);
        if (has_ace_prefix(code_points)) {
            auto decoded = punycode_decode(label.substr(4));
            if (!decoded) {
                return std::nullopt;
            }
            code_points = std::move(*decoded);
        }
        labels.push_back(std::move(code_points));
    }
    return labels;
}

} // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const std::u32string input = decode_utf8(domain);
    // Processing is chosen for the domain as a whole: one non-ASCII code point or one xn-- label,
    // in any letter case, sends all labels down the long path.
    bool needs_processing = !is_ascii(input);
    if (!needs_processing) {
        for (std::string_view label : split_labels(domain)) {
            needs_processing = needs_processing ||
                               (label.size() >= 4 && (label[0] | 0x20) == 'x' &&
                                (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-');
        }
    }
    // The short path does nothing but lower the letters and refuse an empty domain. Symbols are
    // not judged: "A_b" comes back as "a_b".
    if (!needs_processing) {
        std::string lowered(domain);
        for (char& c : lowered) {
            c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
        }
        return lowered.empty() ? std::nullopt : std::optional(lowered);
    }

    Mapper mapper;
    const auto mapped = mapper.map(input);
    if (!mapped) {
        return std::nullopt;
    }
    const auto normalized_or_none = nfc(*mapped);
    if (!normalized_or_none) {
        return std::nullopt;
    }
    const std::u32string& normalized = *normalized_or_none;

    // The split comes after mapping and NFC, since mapping can produce new dots. `result` collects
    // the ASCII form and `unicode` the same labels decoded, in the same order.
    std::string result;
    std::vector<std::u32string> unicode;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = normalized.find('.', start);
        const std::size_t end = dot == std::u32string::npos ? normalized.size() : dot;
        std::u32string label = normalized.substr(start, end - start);
        if (has_ace_prefix(label)) {
            if (!is_ascii(label)) {
                return std::nullopt;
            }
            // An A-label has to stand for something non-ASCII: "xn--a-" decodes to plain "a" and
            // is refused. The label is checked in decoded form but written out as it came from the
            // mapping.
            auto decoded = punycode_decode(encode_utf8(label).substr(4));
            if (!decoded || decoded->empty() || is_ascii(*decoded) ||
                !is_valid_label(*decoded, mapper, true)) {
                return std::nullopt;
            }
            result += encode_utf8(label);
            unicode.push_back(std::move(*decoded));
        } else {
            if (!is_valid_label(label, mapper, false)) {
                return std::nullopt;
            }
            if (is_ascii(label)) {
                result += encode_utf8(label);
            } else {
                const auto encoded = punycode_encode(label);
                if (!encoded) {
                    return std::nullopt;
                }
                result += "xn--" + *encoded;
            }
            unicode.push_back(std::move(label));
        }
        if (dot == std::u32string::npos) {
            break;
        }
        result += '.';
        start = dot + 1;
    }

    if (!bidi_rule_holds(unicode)) {
        return std::nullopt;
    }
    // Reached with nothing when the input is made up of ignored code points, such as a lone soft
    // hyphen.
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

// A domain with an A-label that does not decode gives false, the same answer as one that keeps the
// rule, so false does not prove the domain valid.
bool breaks_bidi_rule(std::string_view domain) {
    const auto labels = unicode_labels(domain);
    return labels && !bidi_rule_holds(*labels);
}

} // namespace tramil::url::detail
