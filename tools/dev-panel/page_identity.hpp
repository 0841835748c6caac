// The identity a served page carries in its meta tags, taken from the version record that
// api/version serves at the same moment, so that the two always agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil::dev_panel {

struct PageIdentity {
    std::optional<std::string> code;
    std::optional<std::string> version;
    std::optional<std::string> run;
};

// The record's `code`, `version` and `run` when they are texts (object members or the first three
// elements of the array form); a record that is not JSON gives none of them.
PageIdentity page_identity(std::string_view version_record);

} // namespace tramil::dev_panel
