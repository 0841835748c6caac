// What `main` does: reads the command line, answers --help, --version and --autostart without
// starting anything else, and otherwise starts the application.
#pragma once

#include "app/startup.hpp"

namespace tramil {

// `argv` as main() receives it; returns the process's exit status. --autostart and the help ask
// the desktop layer linked into the executable (desktop::set_start_at_login and
// desktop::start_at_login_place), which needs no backend; everything else starts `make_backend`'s.
int run(int argc, const char* const* argv, BackendFactory make_backend);

} // namespace tramil
