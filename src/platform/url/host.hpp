// The host parser of the URL Standard: domains (through IDNA), IPv4, IPv6 and opaque hosts, each
// returned in its serialized form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil::url::detail {

// `input` is the host text of a URL (UTF-8); `is_opaque` for non-special schemes. Nothing when
// the host is not valid.
std::optional<std::string> parse_host(std::u32string_view input, bool is_opaque);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

} // namespace tramil::url::detail
