#include "desktop/gtk/translations.hpp"

#include "base/environment.hpp"
#include "desktop/message_locale.hpp"
#include "platform/process/process.hpp"

#include <clocale>
#include <string>

namespace tramil::desktop::gtk {
namespace {

bool locale_exists(std::string_view name) {
    locale_t loaded = newlocale(LC_ALL_MASK, std::string(name).c_str(), nullptr);
    if (loaded == nullptr) {
        return false;
    }
    freelocale(loaded);
    return true;
}

} // namespace

void use_spanish_translations() {
    for (const VariableChange& change :
         spanish_messages_changes(environment().variables, locale_exists)) {
        if (change.value) {
            process::set_own_variable(change.name, *change.value);
        } else {
            process::unset_own_variable(change.name);
        }
    }
}

} // namespace tramil::desktop::gtk
