// Build-time generator of the build configuration tables.
//
// Reads app.json, permissions/app-acl.json, the enabled capabilities in capabilities/, the boot
// page assets in ui/ and the compiled-in icons, checks them, and writes
//   <out>/build_config_data.cpp  the tables of src/app/build_config_table.hpp
//   <out>/identity_values.hpp    the identity constants of src/base/identity.hpp
//   <depfile>                    every file read, for the build tool
// Any malformed or inconsistent input stops it with one line naming the file and the problem.
//
// Usage: generate_build_config <source dir> <out dir> <depfile>

#include <algorithm>
#include <brotli/encode.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A problem in one input file.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ConfigError(where + ": " + what);
}

class Inputs {
  public:
    explicit Inputs(fs::path root) : root_(std::move(root)) {}

    const fs::path& root() const { return root_; }

    std::string read(const std::string& relative) {
        fs::path path = root_ / relative;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            fail(relative, "cannot be read");
        }
        std::ostringstream content;
        content << in.rdbuf();
        if (in.bad()) {
            fail(relative, "cannot be read");
        }
        read_.push_back(path);
        return content.str();
    }

    json read_json(const std::string& relative) {
        std::string text = read(relative);
        try {
            return json::parse(text);
        } catch (const json::parse_error& e) {
            fail(relative, std::string("is not valid JSON: ") + e.what());
        }
    }

    const std::vector<fs::path>& files_read() const { return read_; }

  private:
    fs::path root_;
    std::vector<fs::path> read_;
};

// Typed access to the members of one JSON object, with errors that name the file and the key.
class Object {
  public:
    Object(const json& value, std::string where) : value_(value), where_(std::move(where)) {
        if (!value_.is_object()) {
            fail(where_, "must be a JSON object");
        }
    }

    void only(std::initializer_list<std::string_view> keys) const {
        for (const auto& [key, member] : value_.items()) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                fail(where_, "unknown member \"" + key + "\"");
            }
        }
    }

    const json& member(const std::string& key) const {
        auto found = value_.find(key);
        if (found == value_.end()) {
            fail(where_, "missing member \"" + key + "\"");
        }
        return *found;
    }

    std::string text(const std::string& key) const {
        const json& value = member(key);
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            fail(where_, "\"" + key + "\" must be a non-empty string");
        }
        return value.get<std::string>();
    }

    std::vector<std::string> texts(const std::string& key, bool may_be_empty = false) const {
        const json& value = member(key);
        if (!value.is_array() || (!may_be_empty && value.empty())) {
            fail(where_, "\"" + key + "\" must be a" + (may_be_empty ? "n" : " non-empty") +
                             " array of strings");
        }
        std::vector<std::string> out;
        std::set<std::string> seen;
        for (const json& item : value) {
            if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
                fail(where_, "\"" + key + "\" must hold only non-empty strings");
            }
            if (!seen.insert(item.get<std::string>()).second) {
                fail(where_, "\"" + key + "\" lists \"" + item.get<std::string>() + "\" twice");
            }
            out.push_back(item.get<std::string>());
        }
        return out;
    }

    Object object(const std::string& key) const { return Object(member(key), where_ + " " + key); }

    const std::string& where() const { return where_; }

  private:
    const json& value_;
    std::string where_;
};

struct Identity {
    std::string product_name, version, identifier, package_name, package_description;
};

struct AppConfig {
    Identity identity;
    std::string csp;
    std::vector<std::string> capabilities;
    std::vector<std::string> bundle_icons;
    std::string window_icon;
    std::string tray_icon;
    std::string assets;
};

AppConfig read_app(Inputs& inputs) {
    json doc = inputs.read_json("app.json");
    Object app(doc, "app.json");
    app.only({"productName", "version", "identifier", "package", "app", "bundle", "assets"});
    AppConfig config;
    config.identity.product_name = app.text("productName");
    config.identity.version = app.text("version");
    config.identity.identifier = app.text("identifier");
    Object package = app.object("package");
    package.only({"name", "description"});
    config.identity.package_name = package.text("name");
    config.identity.package_description = package.text("description");

    Object section = app.object("app");
    section.only({"windows", "security"});
    // The only window is created by code during set-up; the configuration declares none.
    if (!section.member("windows").is_array() || !section.member("windows").empty()) {
        fail(section.where(), "\"windows\" must be an empty array");
    }
    Object security = section.object("security");
    security.only({"csp", "capabilities"});
    config.csp = security.text("csp");
    config.capabilities = security.texts("capabilities");

    Object bundle = app.object("bundle");
    bundle.only({"icon", "windowIcon", "trayIcon"});
    config.bundle_icons = bundle.texts("icon");
    config.window_icon = bundle.text("windowIcon");
    config.tray_icon = bundle.text("trayIcon");
    config.assets = app.text("assets");
    return config;
}

bool is_snake_case(const std::string& name) {
    if (name.empty() || name.front() < 'a' || name.front() > 'z' || name.back() == '_') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::string kebab(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

struct Permission {
    std::string command;
    bool allow = true;
};

// Permission name ("allow-retry") to what it grants or refuses.
std::map<std::string, Permission> read_permissions(Inputs& inputs) {
    const std::string where = "permissions/app-acl.json";
    json doc = inputs.read_json(where);
    Object set(doc, where);
    set.only({"identifier", "description", "commands"});
    if (set.text("identifier") != "__app-acl__") {
        fail(where, "\"identifier\" must be \"__app-acl__\"");
    }
    const json& commands = set.member("commands");
    if (!commands.is_array() || commands.empty()) {
        fail(where, "\"commands\" must be a non-empty array");
    }
    std::map<std::string, Permission> permissions;
    for (const json& entry : commands) {
        Object row(entry, where + " commands[]");
        row.only({"command", "allow", "deny"});
        std::string command = row.text("command");
        if (!is_snake_case(command)) {
            fail(where, "command \"" + command + "\" is not in snake case");
        }
        std::string allow = row.text("allow");
        std::string deny = row.text("deny");
        if (allow != "allow-" + kebab(command)) {
            fail(where, "the allow permission of \"" + command + "\" must be \"allow-" +
                            kebab(command) + "\", not \"" + allow + "\"");
        }
        if (deny != "deny-" + kebab(command)) {
            fail(where, "the deny permission of \"" + command + "\" must be \"deny-" +
                            kebab(command) + "\", not \"" + deny + "\"");
        }
        if (!permissions.emplace(allow, Permission{command, true}).second ||
            !permissions.emplace(deny, Permission{command, false}).second) {
            fail(where, "command \"" + command + "\" is listed twice");
        }
    }
    return permissions;
}

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> url_patterns;
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
};

// A pattern must fix the whole origin before its first '*': scheme, "://", the authority and the
// '/' that ends it. Otherwise "http://localhost*" would also match "http://localhost.evil.com/".
void check_pattern(const std::string& where, const std::string& pattern) {
    std::size_t scheme_end = pattern.find("://");
    std::size_t star = pattern.find('*');
    if (scheme_end == std::string::npos || scheme_end == 0 || star < scheme_end) {
        fail(where, "URL pattern \"" + pattern + "\" must start with a scheme and \"://\"");
    }
    std::size_t authority_end = pattern.find('/', scheme_end + 3);
    if (authority_end == std::string::npos || authority_end == scheme_end + 3 ||
        star < authority_end) {
        fail(where,
             "URL pattern \"" + pattern + "\" must name the whole origin and a '/' before any '*'");
    }
}

std::vector<Capability> read_capabilities(Inputs& inputs, const AppConfig& app,
                                          const std::map<std::string, Permission>& permissions) {
    // Every file in capabilities/ must be enabled, so that none lies there unnoticed.
    std::set<std::string> enabled(app.capabilities.begin(), app.capabilities.end());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(inputs.root() / "capabilities", ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with('.')) {
            continue;
        }
        if (entry.path().extension() != ".json") {
            fail("capabilities/" + name, "is not a .json file");
        }
        if (!enabled.contains(entry.path().stem().string())) {
            fail("capabilities/" + name, "is not enabled in app.json app.security.capabilities");
        }
    }
    if (ec) {
        fail("capabilities/", "cannot be listed: " + ec.message());
    }

    std::vector<Capability> out;
    for (const std::string& identifier : app.capabilities) {
        std::string where = "capabilities/" + identifier + ".json";
        json doc = inputs.read_json(where);
        Object file(doc, where);
        file.only({"identifier", "description", "windows", "urls", "permissions"});
        Capability capability;
        capability.identifier = file.text("identifier");
        if (capability.identifier != identifier) {
            fail(where, "\"identifier\" must be \"" + identifier + "\", as its file name");
        }
        capability.windows = file.texts("windows");
        capability.url_patterns = file.texts("urls");
        for (const std::string& pattern : capability.url_patterns) {
            check_pattern(where, pattern);
        }
        for (const std::string& name : file.texts("permissions")) {
            auto found = permissions.find(name);
            if (found == permissions.end()) {
                fail(where, "permission \"" + name + "\" is not in __app-acl__");
            }
            (found->second.allow ? capability.allowed : capability.denied)
                .push_back(found->second.command);
        }
        out.push_back(std::move(capability));
    }
    return out;
}

std::string mime_type(const std::string& path) {
    auto ends = [&](std::string_view suffix) { return path.ends_with(suffix); };
    if (ends(".html")) {
        return "text/html; charset=utf-8";
    }
    if (ends(".css")) {
        return "text/css; charset=utf-8";
    }
    if (ends(".js") || ends(".mjs")) {
        return "text/javascript; charset=utf-8";
    }
    if (ends(".d.ts")) {
        return "application/typescript";
    }
    if (ends(".svg")) {
        return "image/svg+xml";
    }
    if (ends(".png")) {
        return "image/png";
    }
    if (ends(".json")) {
        return "application/json";
    }
    return {};
}

std::string compress(const std::string& where, const std::string& bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    if (out.empty() ||
        !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
        fail(where, "cannot be compressed");
    }
    out.resize(size);
    return out;
}

struct Asset {
    std::string path;
    std::string mime_type;
    std::string compressed;
    std::size_t size;
};

std::vector<Asset> read_assets(Inputs& inputs, const std::string& folder) {
    std::vector<std::string> relative;
    std::error_code ec;
    fs::path base = inputs.root() / folder;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != end(it);
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with('.')) {
            if (it->is_directory()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file()) {
            relative.push_back(it->path().lexically_relative(base).generic_string());
        }
    }
    if (ec) {
        fail(folder + "/", "cannot be listed: " + ec.message());
    }
    std::sort(relative.begin(), relative.end());
    if (std::find(relative.begin(), relative.end(), "index.html") == relative.end()) {
        fail(folder + "/", "has no index.html");
    }
    std::vector<Asset> assets;
    for (const std::string& file : relative) {
        std::string where = folder + "/" + file;
        std::string type = mime_type(file);
        if (type.empty()) {
            fail(where, "has no known MIME type");
        }
        std::string bytes = inputs.read(where);
        assets.push_back({"/" + file, type, compress(where, bytes), bytes.size()});
    }
    return assets;
}

// A C++ string literal holding `text` byte for byte; octal escapes have at most three digits, so
// they never run into the characters after them.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string byte_array(const std::string& name, std::string_view bytes) {
    std::string out = "constexpr std::uint8_t " + name + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += i % 16 == 0 ? "\n    " : " ";
        out += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
    }
    return out + "\n};\n";
}

std::string view_array(const std::string& name, const std::vector<std::string>& items) {
    // A zero-length array is ill-formed; an empty list gets an empty span instead.
    if (items.empty()) {
        return "constexpr std::span<const std::string_view> " + name + "{};\n";
    }
    std::string out = "constexpr std::string_view " + name + "[] = {";
    for (const std::string& item : items) {
        out += literal(item) + ", ";
    }
    return out + "};\n";
}

// The sizes the tray glyph is drawn at, as scripts/make-icons.sh draws it: logical pixels a side
// and device pixels to each.
struct DrawnSize {
    int size;
    int scale;
};
const std::vector<DrawnSize> TRAY_GLYPH_SIZES = {{16, 1}, {22, 1}, {24, 1}, {32, 1}, {48, 1},
                                                 {16, 2}, {22, 2}, {24, 2}, {32, 2}};

// The name of the glyph drawn at `drawn` in icons/tray/: "16x16", "16x16@2".
std::string drawn_name(const DrawnSize& drawn) {
    std::string side = std::to_string(drawn.size);
    return side + "x" + side + (drawn.scale == 1 ? "" : "@" + std::to_string(drawn.scale));
}

std::string data_source(const AppConfig& app, const std::vector<Capability>& capabilities,
                        const std::vector<Asset>& assets, const std::string& window_icon,
                        const std::string& tray_icon, const std::vector<std::string>& tray_pngs) {
    std::string out = "// Generated from app.json, capabilities/, permissions/, " + app.assets +
                      "/ and icons/ at build time. Do not edit.\n"
                      "#include \"app/build_config_table.hpp\"\n\n"
                      "namespace tramil::build_config::table {\nnamespace {\n\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out += byte_array("asset_" + std::to_string(i), assets[i].compressed);
    }
    out += "\nconstexpr Asset asset_table[] = {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out += "    {" + literal(assets[i].path) + ", " + literal(assets[i].mime_type) +
               ", asset_" + std::to_string(i) + ", " + std::to_string(assets[i].size) + "},\n";
    }
    out += "};\n\n";
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        std::string n = std::to_string(i);
        out += view_array("capability_" + n + "_windows", capabilities[i].windows);
        out += view_array("capability_" + n + "_urls", capabilities[i].url_patterns);
        out += view_array("capability_" + n + "_allowed", capabilities[i].allowed);
        out += view_array("capability_" + n + "_denied", capabilities[i].denied);
    }
    out += "\nconstexpr CapabilityRow capability_table[] = {\n";
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        std::string n = "capability_" + std::to_string(i);
        out += "    {" + literal(capabilities[i].identifier) + ", " + n + "_windows, " + n +
               "_urls, " + n + "_allowed, " + n + "_denied},\n";
    }
    out += "};\n\n";
    out += byte_array("window_icon", window_icon);
    out += byte_array("tray_glyph", tray_icon);
    for (std::size_t i = 0; i < tray_pngs.size(); ++i) {
        out += byte_array("tray_png_" + std::to_string(i), tray_pngs[i]);
    }
    out += "\nconstexpr IconPng tray_png_table[] = {\n";
    for (std::size_t i = 0; i < tray_pngs.size(); ++i) {
        out += "    {" + std::to_string(TRAY_GLYPH_SIZES[i].size) + ", " +
               std::to_string(TRAY_GLYPH_SIZES[i].scale) + ", tray_png_" + std::to_string(i) +
               "},\n";
    }
    out += "};\n";
    out += "\n} // namespace\n\n"
           "std::span<const Asset> assets() { return asset_table; }\n"
           "std::string_view content_security_policy() { return " +
           literal(app.csp) +
           "; }\n"
           "std::span<const CapabilityRow> capabilities() { return capability_table; }\n"
           "std::span<const std::uint8_t> window_icon_rgba() { return window_icon; }\n"
           "std::span<const std::uint8_t> tray_glyph_svg() { return tray_glyph; }\n"
           "std::span<const IconPng> tray_glyph_pngs() { return tray_png_table; }\n\n"
           "} // namespace tramil::build_config::table\n";
    return out;
}

std::string identity_header(const Identity& identity) {
    return "// Generated from app.json at build time. Do not edit.\n"
           "#pragma once\n\n#include <string_view>\n\n"
           "namespace tramil::generated {\n\n"
           "inline constexpr std::string_view PRODUCT_NAME = " +
           literal(identity.product_name) +
           ";\n"
           "inline constexpr std::string_view VERSION = " +
           literal(identity.version) +
           ";\n"
           "inline constexpr std::string_view APPLICATION_ID = " +
           literal(identity.identifier) +
           ";\n"
           "inline constexpr std::string_view PACKAGE_NAME = " +
           literal(identity.package_name) +
           ";\n"
           "inline constexpr std::string_view PACKAGE_DESCRIPTION = " +
           literal(identity.package_description) + ";\n\n} // namespace tramil::generated\n";
}

void check_icons(Inputs& inputs, const AppConfig& app, std::string& window_icon,
                 std::string& tray_icon, std::vector<std::string>& tray_pngs) {
    for (const std::string& icon : app.bundle_icons) {
        if (!fs::is_regular_file(inputs.root() / icon)) {
            fail("app.json", "bundle icon \"" + icon + "\" does not exist");
        }
    }
    window_icon = inputs.read(app.window_icon);
    if (window_icon.size() != 32 * 32 * 4) {
        fail(app.window_icon, "must hold 32 x 32 RGBA pixels (4096 bytes), not " +
                                  std::to_string(window_icon.size()));
    }
    tray_icon = inputs.read(app.tray_icon);
    // A symbolic icon, which hosts recolour to suit their panel.
    if (!app.tray_icon.ends_with("-symbolic.svg") || !tray_icon.starts_with("<svg") ||
        tray_icon.find("</svg>") == std::string::npos) {
        fail(app.tray_icon, "must be an SVG document named *-symbolic.svg");
    }
    // Beside it, the same glyph drawn at each size: tray/16x16.png, …
    fs::path drawn = fs::path(app.tray_icon).parent_path() / "tray";
    for (const DrawnSize& size : TRAY_GLYPH_SIZES) {
        std::string relative = (drawn / (drawn_name(size) + ".png")).string();
        std::string png = inputs.read(relative);
        if (!png.starts_with("\x89PNG\r\n\x1a\n")) {
            fail(relative, "must be a PNG image (scripts/make-icons.sh draws it)");
        }
        tray_pngs.push_back(std::move(png));
    }
}

// Writes `content` to `path` unless it already holds exactly that, so an unchanged output keeps
// its time stamp and nothing that includes it is rebuilt. A reader never sees half a file.
void write_if_changed(const fs::path& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content) {
                return;
            }
        }
    }
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out) {
            throw std::runtime_error(temporary.string() + ": cannot be written");
        }
    }
    fs::rename(temporary, path);
}

std::string depfile_path(const fs::path& path) {
    std::string out;
    for (char c : path.generic_string()) {
        if (c == ' ' || c == '#' || c == '\\') {
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: generate_build_config <source dir> <out dir> <depfile>\n";
        return 2;
    }
    try {
        Inputs inputs{fs::path(argv[1])};
        fs::path out_dir(argv[2]);

        AppConfig app = read_app(inputs);
        auto permissions = read_permissions(inputs);
        auto capabilities = read_capabilities(inputs, app, permissions);
        auto assets = read_assets(inputs, app.assets);
        std::string window_icon, tray_icon;
        std::vector<std::string> tray_pngs;
        check_icons(inputs, app, window_icon, tray_icon, tray_pngs);

        fs::create_directories(out_dir);
        fs::path data = out_dir / "build_config_data.cpp";
        write_if_changed(data,
                         data_source(app, capabilities, assets, window_icon, tray_icon, tray_pngs));
        write_if_changed(out_dir / "identity_values.hpp", identity_header(app.identity));

        std::string deps = depfile_path(data) + ":";
        for (const fs::path& file : inputs.files_read()) {
            deps += " \\\n  " + depfile_path(fs::absolute(file));
        }
        write_if_changed(argv[3], deps + "\n");
    } catch (const std::exception& e) {
        std::cerr << "build configuration: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
