#include "desktop/gtk/window_state.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tramil::desktop::gtk {
namespace {

nlohmann::json read_document(const std::filesystem::path& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
        return nlohmann::json::object();
    }
    nlohmann::json document = nlohmann::json::parse(contents, contents + length, nullptr, false);
    g_free(contents);
    return document.is_object() ? document : nlohmann::json::object();
}

std::optional<int> read_int(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    auto value = found->get<long long>();
    if (value < -1000000 || value > 1000000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

bool read_bool(const nlohmann::json& entry, const char* key, bool fallback) {
    auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

nlohmann::json entry_of(const WindowState& state) {
    nlohmann::json entry = {{"width", state.width},
                            {"height", state.height},
                            {"maximized", state.maximized},
                            {"decorations", state.decorated},
                            {"fullscreen", state.fullscreen}};
    if (state.x && state.y) {
        entry["x"] = *state.x;
        entry["y"] = *state.y;
    }
    return entry;
}

} // namespace

WindowStateFile::WindowStateFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<WindowState> WindowStateFile::load(const std::string& label) const {
    nlohmann::json document = read_document(path());
    auto found = document.find(label);
    if (found == document.end() || !found->is_object()) {
        return std::nullopt;
    }
    const nlohmann::json& entry = *found;
    std::optional<int> width = read_int(entry, "width");
    std::optional<int> height = read_int(entry, "height");
    if (!width || !height || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    WindowState state;
    state.width = *width;
    state.height = *height;
    state.x = read_int(entry, "x");
    state.y = read_int(entry, "y");
    if (!state.x || !state.y) {
        state.x.reset();
        state.y.reset();
    }
    state.maximized = read_bool(entry, "maximized", false);
    state.decorated = read_bool(entry, "decorations", true);
    state.fullscreen = read_bool(entry, "fullscreen", false);
    return state;
}

std::optional<std::string>
WindowStateFile::save(const std::map<std::string, WindowState>& states) const {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        return ec.message();
    }
    nlohmann::json document = read_document(path());
    for (const auto& [label, state] : states) {
        document[label] = entry_of(state);
    }
    std::string text = document.dump(2) + "\n";
    GError* error = nullptr;
    // g_file_set_contents writes a temporary file beside the target and renames it.
    if (!g_file_set_contents(path().c_str(), text.data(), static_cast<gssize>(text.size()),
                             &error)) {
        std::string message = error->message;
        g_error_free(error);
        return message;
    }
    return std::nullopt;
}

} // namespace tramil::desktop::gtk
