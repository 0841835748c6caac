// The toolkit's and the web engine's own texts in Spanish, in this process and in the web
// engine's processes, which inherit its environment; the programs Tramil starts get the user's.
#pragma once

namespace tramil::desktop::gtk {

// Call before the toolkit starts, before the first web view and before any other thread runs.
void use_spanish_translations();

} // namespace tramil::desktop::gtk
