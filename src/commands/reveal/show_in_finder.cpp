#include "commands/reveal/show_in_finder.hpp"

#include "base/log.hpp"
#include "commands/caller_check.hpp"
#include "panel/installation_record.hpp"
#include "platform/platform_words.hpp"
#include "platform/process/process.hpp"
#include "platform/tools.hpp"

#include <filesystem>
#include <system_error>

namespace tramil {
namespace {

namespace fs = std::filesystem;
using Kind = RevealError::Kind;

// The components of a path after the usual normalisation: empty ones (repeated slashes) and "."
// do not count.
bool has_parent_component(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (path.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::variant<std::string, RevealError> candidate_of(const std::string& library,
                                                    const RevealTarget& target) {
    if (target.form == RevealTarget::Form::File) {
        if (target.text.empty() || target.text.front() != '/') {
            return RevealError(Kind::Invalid);
        }
        return target.text;
    }
    const std::string& name = target.text;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return RevealError(has_parent_component(name) ? Kind::Parent : Kind::Invalid);
    }
    return join_path(library, name);
}

// True when `inner` lies strictly below `outer`, comparing whole components.
bool is_strictly_inside(const fs::path& inner, const fs::path& outer) {
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        if (in == inner.end() || *in != *out) {
            return false;
        }
    }
    return in != inner.end();
}

} // namespace

std::string_view RevealError::name() const {
    switch (kind_) {
    case Kind::Invalid:
        return "Invalid";
    case Kind::Parent:
        return "Parent";
    case Kind::NoLibrary:
        return "NoLibrary";
    case Kind::Missing:
        return "Missing";
    case Kind::Outside:
        return "Outside";
    }
    return "Invalid";
}

std::string_view RevealError::message() const {
    switch (kind_) {
    case Kind::Invalid:
        return "La ruta no es válida.";
    case Kind::Parent:
        return "La ruta contiene «..» y no se admite.";
    case Kind::NoLibrary:
        return "No existe la carpeta de la biblioteca.";
    case Kind::Missing:
        return "Esa ruta ya no existe en el disco.";
    case Kind::Outside:
        return "Esa ruta está fuera de la biblioteca.";
    }
    return "La ruta no es válida.";
}

std::variant<std::string, RevealError> resolve_reveal_target(const std::string& library,
                                                             const RevealTarget& target) {
    auto candidate = candidate_of(library, target);
    if (std::holds_alternative<RevealError>(candidate)) {
        return candidate;
    }
    const std::string& path = std::get<std::string>(candidate);
    if (has_parent_component(path)) {
        return RevealError(Kind::Parent);
    }
    // A NUL would cut the path short on its way to the system, which would then resolve (and
    // reveal) a shorter one: no such path exists.
    constexpr char NUL = '\0';
    std::error_code ec;
    fs::path root = fs::canonical(library, ec);
    if (ec || library.find(NUL) != std::string::npos) {
        return RevealError(Kind::NoLibrary);
    }
    fs::path resolved = fs::canonical(path, ec);
    if (ec || path.find(NUL) != std::string::npos) {
        return RevealError(Kind::Missing);
    }
    if (!is_strictly_inside(resolved, root)) {
        return RevealError(Kind::Outside);
    }
    return resolved.string();
}

desktop::Reply show_in_finder(const PanelAddress& panel, const desktop::CommandCall& call) {
    return decode_and_run(SHOW_IN_FINDER, panel, call, decode_reveal_target, show_in_finder);
}

desktop::Reply open_failed_reply(std::string_view error) {
    return rejection("No se pudo abrir " + std::string(PLATFORM_WORDS.file_manager) + ": " +
                     std::string(error));
}

desktop::Reply reveal_failed_reply() {
    return rejection(std::string(PLATFORM_WORDS.file_manager_start) + " no pudo mostrar esa ruta.");
}

desktop::Reply show_in_finder(const PanelAddress& panel, std::string_view caller_url,
                              const RevealTarget& target) {
    if (Result<void> admitted = check_panel_caller(panel, caller_url); !admitted) {
        return std::move(admitted).error();
    }
    std::optional<std::string> library = library_root();
    if (!library) {
        return rejection(std::string(RevealError(Kind::NoLibrary).message()));
    }
    auto resolved = resolve_reveal_target(*library, target);
    if (const auto* error = std::get_if<RevealError>(&resolved)) {
        log::log_line("Finder: rechazado (" + std::string(error->name()) +
                      "): " + log::bounded_value(debug_form(target)));
        return rejection(std::string(error->message()));
    }
    const std::string& path = std::get<std::string>(resolved);
    log::log_line("Finder: " + path);

    std::string error;
    auto child = process::spawn({tools::tool_path(tools::Tool::Open), "-R", path}, {}, &error);
    if (!child) {
        return open_failed_reply(error);
    }
    if (!child->wait().success()) {
        return reveal_failed_reply();
    }
    return desktop::Reply("null");
}

} // namespace tramil
