// Which build this program is: its version and commit, fixed when the build was configured. A
// desktop layer may load code of the application's into the web engine's processes (a page
// extension); both carry the identity, and an extension of another build (the package was
// upgraded while the application ran) counts as none.
#pragma once

#include <string_view>

namespace tramil {

std::string_view build_identity();

} // namespace tramil
