// Deterministic URL inputs for differential testing: random compositions of URL pieces drawn
// from troublesome alphabets, and random edits of given inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tramil::url::testing {

struct GeneratedCase {
    std::string input; // bytes, not always valid UTF-8
    std::optional<std::string> base;
};

class UrlInputGenerator {
  public:
    explicit UrlInputGenerator(std::uint64_t seed) : state_(seed) {}

    // scheme, separator, userinfo, host, port, path, query and fragment pieces, with noise.
    GeneratedCase composed();
    // One to three insertions, deletions or replacements of characters in `input`.
    GeneratedCase mutated(const std::string& input, const std::optional<std::string>& base);

  private:
    std::uint64_t next();
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <std::size_t N> const char* pick(const char* const (&items)[N]) {
        return items[below(N)];
    }
    std::optional<std::string> maybe_base(unsigned percent);
    std::string noise();
    std::string host();
    std::string path();

    std::uint64_t state_;
};

} // namespace tramil::url::testing
