// Owners of WebKit's boxed values (GObjects have GObjectRef), each released with its own
// function.
#pragma once

#include <memory>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

namespace release {
struct ScriptDialog {
    void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};
struct UserScript {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
struct MemoryPressureSettings {
    void operator()(WebKitMemoryPressureSettings* settings) const {
        webkit_memory_pressure_settings_free(settings);
    }
};
} // namespace release

using ScriptDialogHolder = std::unique_ptr<WebKitScriptDialog, release::ScriptDialog>;
using UserScriptHolder = std::unique_ptr<WebKitUserScript, release::UserScript>;
using MemoryPressureSettingsHolder =
    std::unique_ptr<WebKitMemoryPressureSettings, release::MemoryPressureSettings>;

} // namespace tramil::desktop::gtk
