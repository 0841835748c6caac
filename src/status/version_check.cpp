#include "status/version_check.hpp"

#include "platform/platform_words.hpp"

namespace tramil {
namespace {

constexpr std::size_t CODE_LABEL_CHARACTERS = 8;

// The message is logged only when it differs from the last one.
VersionVerdict log_once(VersionCheckState& state, std::string message) {
    if (message == state.last_message) {
        return {};
    }
    state.last_message = message;
    return {std::move(message), false};
}

VersionVerdict reload(VersionCheckState& state, const std::string& reason) {
    std::string line = "página: recargada " + reason;
    state.last_message = line;
    return {std::move(line), true};
}

} // namespace

std::string give_up_reloading_line() {
    return "página: sigue sin ser la del panel después de recargarla; no se insiste (" +
           std::string(PLATFORM_WORDS.reload_shortcut) + " la recarga)";
}

std::string version_label(const std::optional<std::string>& version,
                          const std::optional<std::string>& code) {
    std::optional<std::string> short_code;
    if (code) {
        short_code = first_characters(*code, CODE_LABEL_CHARACTERS);
    }
    if (version && short_code) {
        return *version + " (" + *short_code + ")";
    }
    if (version) {
        return *version;
    }
    if (short_code) {
        return "código " + *short_code;
    }
    return "una versión antigua";
}

std::optional<std::string> stale_reason(const PageIdentity& page, const Served& served) {
    bool run_differs = served.run && page.run != served.run;
    if (page.code != served.code) {
        if (served.is_settled() || run_differs) {
            return "porque el panel cambió (de " + version_label(page.version, page.code) + " a " +
                   version_label(served.version, served.code) + ")";
        }
        return std::nullopt;
    }
    if (run_differs) {
        return "porque el panel volvió a arrancar (" + version_label(served.version, served.code) +
               ")";
    }
    return std::nullopt;
}

bool hold_matters(const PageIdentity& page, const std::optional<Served>& served) {
    return served && page.ready_state == "complete" && stale_reason(page, *served);
}

VersionVerdict judge_page(VersionCheckState& state, const PageIdentity& page,
                          const std::optional<Served>& served) {
    if (!served || page.ready_state != "complete") {
        return {};
    }
    std::optional<std::string> reason = stale_reason(page, *served);
    if (!reason) {
        return {};
    }
    if (page.holds_reload()) {
        return log_once(state,
                        "página: se recargará " + *reason + ", en cuanto se pueda: " + *page.hold);
    }
    ReloadKey key{served->run, served->code};
    if (state.key != key) {
        state.key = std::move(key);
        state.reloads = 1;
        return reload(state, *reason);
    }
    if (state.reloads <= MAX_RELOADS) {
        ++state.reloads;
    }
    if (state.reloads <= MAX_RELOADS) {
        return reload(state, *reason);
    }
    return log_once(state, give_up_reloading_line());
}

} // namespace tramil
