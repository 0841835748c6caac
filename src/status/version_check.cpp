#include "status/version_check.hpp"

#include "platform/platform_words.hpp"

#include <algorithm>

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

namespace {

// The count of `key`, remembered afresh at `now`; the counts of states not seen for KEY_MEMORY
// are forgotten first.
KeyReloads& key_reloads(VersionCheckState& state, const ReloadKey& key,
                        VersionClock::time_point now) {
    std::erase_if(state.keys,
                  [now](const KeyReloads& known) { return now - known.seen > KEY_MEMORY; });
    auto found = std::ranges::find(state.keys, key, &KeyReloads::key);
    if (found == state.keys.end()) {
        if (state.keys.size() >= MAX_KEYS) {
            state.keys.erase(std::ranges::min_element(state.keys, {}, &KeyReloads::seen));
        }
        state.keys.push_back({key, 0, now});
        found = state.keys.end() - 1;
    }
    found->seen = now;
    return *found;
}

// A reload whose load was lost is not one of the MAX_RELOADS.
void settle_pending(VersionCheckState& state, std::uint64_t lost_loads) {
    if (!state.pending) {
        return;
    }
    if (lost_loads > state.pending->lost_loads) {
        auto found = std::ranges::find(state.keys, state.pending->key, &KeyReloads::key);
        if (found != state.keys.end() && found->reloads > 0) {
            --found->reloads;
        }
    }
    state.pending.reset();
}

} // namespace

VersionVerdict judge_page(VersionCheckState& state, const PageIdentity& page,
                          const std::optional<Served>& served, const JudgeMoment& moment) {
    if (state.pending &&
        (page.ready_state == "complete" || moment.lost_loads > state.pending->lost_loads)) {
        settle_pending(state, moment.lost_loads);
    }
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
    KeyReloads& known = key_reloads(state, key, moment.now);
    if (known.reloads < MAX_RELOADS) {
        ++known.reloads;
        state.pending = PendingReload{std::move(key), moment.lost_loads};
        return reload(state, *reason);
    }
    // Given up: a state it remembers is not reloaded again either (a server going back and forth
    // would otherwise have one more reload of the other state, and a second line); only a state
    // not seen for KEY_MEMORY starts another series.
    for (KeyReloads& remembered : state.keys) {
        remembered.reloads = MAX_RELOADS;
    }
    return log_once(state, give_up_reloading_line());
}

} // namespace tramil
