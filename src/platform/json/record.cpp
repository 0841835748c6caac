/*
 * Tries the value first as an object and then as an array, feeding both shapes through the same
 * callback and keeping one flag per name. The first refusal gives up the whole record, but fields
 * that `take` has already accepted are not undone.
 */
#include "platform/json/record.hpp"

namespace tramil::json {

std::optional<std::vector<bool>>
read_record(simdjson::dom::element value, std::span<const std::string_view> names,
            const std::function<bool(std::size_t, simdjson::dom::element)>& take) {
    std::vector<bool> present(names.size(), false);
    if (simdjson::dom::object object; value.get_object().get(object) == simdjson::SUCCESS) {
        for (auto [key, member] : object) {
            for (std::size_t field = 0; field < names.size(); ++field) {
                if (key != names[field]) {
                    continue;
                }
                // The flag is tested first, so the second member of {"a":1,"a":2} never reaches
                // `take`.
                if (present[field] || !take(field, member)) {
                    return std::nullopt;
                }
                present[field] = true;
            }
        }
        return present;
    }
    if (simdjson::dom::array array; value.get_array().get(array) == simdjson::SUCCESS) {
        // Checked before the loop, so an array of the wrong length causes no call to `take`.
        if (array.size() != names.size()) {
            return std::nullopt;
        }
        std::size_t field = 0;
        for (simdjson::dom::element element : array) {
            if (!take(field, element)) {
                return std::nullopt;
            }
            present[field++] = true;
        }
        return present;
    }
    return std::nullopt;
}

} // namespace tramil::json
