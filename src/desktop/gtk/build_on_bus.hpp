// Which build the running instance is, as the session bus tells it. The instance that owns the
// application's name answers `Identity` on its object path, interface "<application id>.Build";
// it is exported before the name is taken, so that a second start never asks too early. A
// second start asks before it hands over: an instance that does not answer (a build from before
// the interface existed) counts as another build.
#pragma once

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace tramil::desktop::gtk {

// A GtkApplication that exports the build identity `identity` while it owns its name.
GtkApplication* new_application_with_identity(const std::string& application_id,
                                              const std::string& identity);

// The identity the instance that owns the name of `application` answers; nothing when it does
// not answer within a second.
std::optional<std::string> running_identity(GApplication* application);

} // namespace tramil::desktop::gtk
