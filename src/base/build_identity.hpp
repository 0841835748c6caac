// Which build this program is: its version and commit, fixed when the build was configured. The
// web engine's processes load a module of the application's; both carry the identity, and a
// module of another build (the package was upgraded while the application ran) counts as none.
#pragma once

#include <string_view>

namespace tramil {

std::string_view build_identity();

} // namespace tramil
