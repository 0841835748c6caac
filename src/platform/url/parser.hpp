// The basic URL parser's state machine (no state override: every parse starts from scratch).
#pragma once

#include "platform/url/url.hpp"

#include <cstddef>
#include <string>

namespace tramil::url {

// Holds all the state of one parse; create a new object for each URL. The base may be null and is
// not owned, so it must outlive run().
class Parser {
  public:
    Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}
    std::optional<Url> run();

  private:
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };
    enum class Step { Continue, Fail };

    // Lies above 0x10FFFF, the last Unicode code point, so it cannot be mistaken for decoded
    // input.
    static constexpr char32_t eof = 0xFFFFFFFF;

    char32_t at(std::ptrdiff_t index) const;
    // Looks at the code point after the current one; past the end this compares with eof and gives
    // false for a real character.
    bool remaining_starts_with(char32_t c) const { return at(pointer_ + 1) == c; }
    bool starts_with_windows_drive_letter(std::ptrdiff_t index) const;
    bool is_special() const { return url_.is_special(); }
    void shorten_path();
    void copy_authority_from_base();

    Step scheme_start(char32_t c);
    Step scheme(char32_t c);
    Step no_scheme(char32_t c);
    Step relative(char32_t c);
    Step relative_slash(char32_t c);
    Step authority(char32_t c);
    Step host(char32_t c);
    Step port(char32_t c);
    Step file(char32_t c);
    Step file_slash(char32_t c);
    Step file_host(char32_t c);
    Step path_start(char32_t c);
    Step path(char32_t c);
    Step opaque_path(char32_t c);
    Step query(char32_t c);

    std::u32string input_;
    const Url* base_;
    Url url_;
    State state_ = State::SchemeStart;
    // Signed, because it drops to -1 when a handler steps back from the first code point.
    std::ptrdiff_t pointer_ = 0;
    // Shared by the states, so it must be empty when a state starts collecting; FileHost hands a
    // drive letter over to Path in it.
    std::u32string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

} // namespace tramil::url
