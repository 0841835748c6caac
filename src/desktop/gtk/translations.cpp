/*
 * Forwards to the message setup that set_start_at_login uses too.
 */
#include "desktop/gtk/translations.hpp"

#include "desktop/gtk/message_locale.hpp"

namespace tramil::desktop::gtk {

void use_spanish_translations() {
    use_spanish_messages();
}

} // namespace tramil::desktop::gtk
