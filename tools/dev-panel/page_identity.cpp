/*
 * Reads the three identity texts from a version record by name or by position, leaving out what is
 * missing or not a string.
 */
#include "page_identity.hpp"

#include <nlohmann/json.hpp>

namespace tramil::dev_panel {
namespace {

std::optional<std::string> text_of(const nlohmann::json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return std::nullopt;
}

} // namespace

PageIdentity page_identity(std::string_view version_record) {
    PageIdentity identity;
    // With exceptions off, bad JSON gives a discarded value, neither object nor array, so the
    // identity stays empty.
    auto record = nlohmann::json::parse(version_record, nullptr, false);
    if (record.is_object()) {
        for (auto [name, member] :
             {std::pair{"code", &identity.code}, std::pair{"version", &identity.version},
              std::pair{"run", &identity.run}}) {
            if (auto found = record.find(name); found != record.end()) {
                *member = text_of(*found);
            }
        }
    } else if (record.is_array()) {
        std::optional<std::string>* members[] = {&identity.code, &identity.version, &identity.run};
        // A short array fills what it can: ["a", "b"] sets code and version only.
        for (std::size_t i = 0; i < 3 && i < record.size(); ++i) {
            *members[i] = text_of(record[i]);
        }
    }
    return identity;
}

} // namespace tramil::dev_panel
