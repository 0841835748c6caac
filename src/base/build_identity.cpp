#include "base/build_identity.hpp"

#include "build_identity_value.hpp" // generated; kept to this file, which a commit rebuilds alone

namespace tramil {

std::string_view build_identity() {
    return TRAMIL_BUILD_IDENTITY;
}

} // namespace tramil
