// The show_in_finder command: has the file manager select a file or a channel folder of the
// panel's library, refusing anything that does not resolve to a path inside the library root.
#pragma once

#include "commands/reveal/reveal_target.hpp"
#include "desktop/desktop.hpp"
#include "panel/panel_address.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tramil {

inline constexpr std::string_view SHOW_IN_FINDER = "show_in_finder";

class RevealError {
  public:
    enum class Kind { Invalid, Parent, NoLibrary, Missing, Outside };
    explicit RevealError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string_view name() const;    // "Invalid", …
    std::string_view message() const; // the Spanish sentence
    friend bool operator==(const RevealError&, const RevealError&) = default;

  private:
    Kind kind_;
};

// The canonical path to reveal for `target` in `library` (the record's library root as read), or
// why there is none.
std::variant<std::string, RevealError> resolve_reveal_target(const std::string& library,
                                                             const RevealTarget& target);

// The rejections "No se pudo abrir Finder: {}" and "Finder no pudo mostrar esa ruta.", in the
// platform's words.
desktop::Reply open_failed_reply(std::string_view error);
desktop::Reply reveal_failed_reply();

desktop::Reply show_in_finder(const PanelAddress& panel, const desktop::CommandCall& call);
desktop::Reply show_in_finder(const PanelAddress& panel, std::string_view caller_url,
                              const RevealTarget& target);

} // namespace tramil
