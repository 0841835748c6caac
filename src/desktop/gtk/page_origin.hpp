// The origin of a page address in the form the page itself reads from location.origin.
#pragma once

#include <string>
#include <string_view>

namespace tramil::desktop::gtk {

// "http://localhost:3460" for a web address; "tramil://localhost" for the asset scheme (the web
// engine gives a scheme with a host a tuple origin); nothing (empty) when the address has no
// host or cannot be parsed, which never matches any reported origin.
std::string page_origin(std::string_view address);

} // namespace tramil::desktop::gtk
