// What `main` does: reads the command line, answers --help, --version and --autostart without
// starting anything else, and otherwise starts the application.
#pragma once

#include "app/startup.hpp"

namespace tramil {

// `argv` as main() receives it; returns the process's exit status.
int run(int argc, const char* const* argv, BackendFactory make_backend);

} // namespace tramil
