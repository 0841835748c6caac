#include "app/build_config.hpp"
#include "app/command_table.hpp"
#include "base/identity.hpp"
#include "desktop/command_admission.hpp"
#include "platform/process/process.hpp"
#include "platform/url/url.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tramil::build_config {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

const fs::path SOURCE = TRAMIL_SOURCE_DIR;

std::string bytes_of(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The value of `key=` in an ini-style text such as a desktop entry, or nothing.
std::optional<std::string> entry_value(const std::string& text, std::string_view key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

// What stands between <tag> and </tag> the first time, or nothing.
std::optional<std::string> element_text(const std::string& xml, const std::string& tag) {
    std::size_t open = xml.find("<" + tag + ">");
    if (open == std::string::npos) {
        return std::nullopt;
    }
    open += tag.size() + 2;
    std::size_t close = xml.find("</" + tag + ">", open);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    return xml.substr(open, close - open);
}

TEST(BuildConfig, IdentityIsWhatAppJsonSays) {
    // Read from app.json by CMake, apart from the generator that compiled the constants in.
    EXPECT_EQ(PRODUCT_NAME, TRAMIL_APP_JSON_PRODUCT_NAME);
    EXPECT_EQ(VERSION, TRAMIL_APP_JSON_VERSION);
    EXPECT_EQ(APPLICATION_ID, TRAMIL_APP_JSON_APPLICATION_ID);
    EXPECT_EQ(PACKAGE_NAME, TRAMIL_APP_JSON_PACKAGE_NAME);
    EXPECT_EQ(PACKAGE_DESCRIPTION, TRAMIL_APP_JSON_PACKAGE_DESCRIPTION);
}

TEST(BuildConfig, IdentityHasTheShapesItsUsesNeed) {
    // Three numbers: the package version, the metainfo release and the --version line.
    EXPECT_TRUE(std::regex_match(
        std::string(VERSION), std::regex(R"((0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*))")))
        << VERSION;
    // A reverse-DNS name of at least three parts: the D-Bus name, the desktop file's name.
    EXPECT_TRUE(std::regex_match(std::string(APPLICATION_ID),
                                 std::regex(R"([a-z][a-z0-9]*(\.[a-z][a-z0-9_]*){2,})")))
        << APPLICATION_ID;
    // A Debian package name.
    EXPECT_TRUE(std::regex_match(std::string(PACKAGE_NAME), std::regex(R"([a-z0-9][a-z0-9+.-]+)")))
        << PACKAGE_NAME;
    EXPECT_FALSE(PRODUCT_NAME.empty());
    EXPECT_FALSE(PACKAGE_DESCRIPTION.empty());
}

TEST(BuildConfig, DesktopEntryAndMetainfoAgreeWithTheIdentity) {
    const std::string id(APPLICATION_ID);
    const std::string entry = read_file(SOURCE / "data" / (id + ".desktop"));
    EXPECT_EQ(entry_value(entry, "Name"), std::string(PRODUCT_NAME));
    EXPECT_EQ(entry_value(entry, "Exec"), std::string(PACKAGE_NAME));
    EXPECT_EQ(entry_value(entry, "Icon"), id);

    if (!TRAMIL_BUILDS_METAINFO) {
        GTEST_SKIP() << "built without the desktop layer, so without its metainfo";
    }
    const std::string metainfo =
        read_file(fs::path(TRAMIL_BINARY_DIR) / "data" / (id + ".metainfo.xml"));
    EXPECT_EQ(element_text(metainfo, "id"), id);
    EXPECT_EQ(element_text(metainfo, "name"), std::string(PRODUCT_NAME));
    EXPECT_EQ(element_text(metainfo, "summary"), entry_value(entry, "Comment"));
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(metainfo.find("<binary>" + std::string(PACKAGE_NAME) + "</binary>"),
              std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"" + std::string(VERSION) + "\""),
              std::string::npos);
}

// The directives of a content security policy, each with its sources.
std::map<std::string, std::vector<std::string>> directives_of(std::string_view policy) {
    std::map<std::string, std::vector<std::string>> found;
    std::istringstream parts{std::string(policy)};
    for (std::string part; std::getline(parts, part, ';');) {
        std::istringstream words(part);
        std::string name;
        if (!(words >> name)) {
            continue;
        }
        std::vector<std::string>& sources = found[name];
        for (std::string source; words >> source;) {
            sources.push_back(source);
        }
    }
    return found;
}

TEST(BuildConfig, ContentSecurityPolicyIsAppJsonsWhole) {
    nlohmann::json app = nlohmann::json::parse(read_file(SOURCE / "app.json"));
    EXPECT_EQ(content_security_policy(), app["app"]["security"]["csp"].get<std::string>());
    // It is sent as a header: one line of printable characters.
    for (char c : content_security_policy()) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "character " << int(c);
    }
}

TEST(BuildConfig, ContentSecurityPolicyLetsTheBootPageLoadOnlyItsOwnFiles) {
    using Sources = std::vector<std::string>;
    std::map<std::string, Sources> policy = directives_of(content_security_policy());
    // Nothing that is not named below: no inline script or style, no eval, no frames, no fonts.
    EXPECT_EQ(policy["default-src"], Sources{"'none'"});
    for (const char* own : {"script-src", "style-src", "img-src"}) {
        EXPECT_EQ(policy[own], Sources{"'self'"}) << own;
    }
    // The command bridge, and nothing else, can be reached.
    EXPECT_EQ(policy["connect-src"], (Sources{"ipc:", "http://ipc.localhost"}));
    for (const char* closed : {"base-uri", "form-action", "frame-ancestors"}) {
        EXPECT_EQ(policy[closed], Sources{"'none'"}) << closed;
    }
    EXPECT_EQ(policy.size(), 8u) << content_security_policy();
}

TEST(BuildConfig, EveryBootPageFileRoundTripsWithItsType) {
    struct Case {
        std::string path;
        std::string mime_type;
    };
    const Case cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/boot.css", "text/css; charset=utf-8"},
        {"/boot.js", "text/javascript; charset=utf-8"},
        {"/pace.js", "text/javascript; charset=utf-8"},
        {"/pace.d.ts", "application/typescript"},
        {"/logo.svg", "image/svg+xml"},
        {"/logo.png", "image/png"},
        {"/logo@2x.png", "image/png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<EmbeddedFile> file = embedded_asset(c.path);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->mime_type, c.mime_type);
        EXPECT_EQ(file->bytes, read_file(SOURCE / "ui" / c.path.substr(1)));
    }
    // Nothing in ui/ is left out of the table.
    for (const auto& entry : fs::recursive_directory_iterator(SOURCE / "ui")) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.')) {
            std::string path =
                "/" + entry.path().lexically_relative(SOURCE / "ui").generic_string();
            SCOPED_TRACE(path);
            std::optional<EmbeddedFile> file = embedded_asset(path);
            ASSERT_TRUE(file.has_value());
            EXPECT_EQ(file->bytes, read_file(entry.path()));
        }
    }
}

TEST(BuildConfig, RootIsTheIndexPage) {
    std::optional<EmbeddedFile> root = embedded_asset("/");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->mime_type, "text/html; charset=utf-8");
    EXPECT_EQ(root->bytes, read_file(SOURCE / "ui/index.html"));
}

TEST(BuildConfig, PathsOutsideTheTableGiveNothing) {
    for (std::string_view path :
         {"", "index.html", "/index.htm", "/INDEX.HTML", "/index.html?x", "/index.html#x",
          "/index.html/", "//index.html", "/./index.html", "/../index.html", "/../x", "/ui/boot.js",
          "/%62oot.js", "/boot.js\n", "/nothing.js", "/../../app.json", "/icon.png"}) {
        EXPECT_FALSE(embedded_asset(path).has_value()) << "path " << path;
    }
}

// The commands of the command table that `capability` allows, in the table's order.
std::vector<std::string> commands_of(std::string_view capability) {
    std::vector<std::string> names;
    for (const CommandEntry& entry : command_table()) {
        if (entry.capability == capability) {
            names.emplace_back(entry.name);
        }
    }
    return names;
}

TEST(BuildConfig, TheTwoCapabilities) {
    const std::vector<desktop::Capability>& enabled = capabilities();
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0].identifier, "local");
    EXPECT_EQ(enabled[0].windows, std::vector<std::string>{"main"});
    EXPECT_EQ(enabled[0].url_patterns, std::vector<std::string>{"tramil://localhost/*"});
    EXPECT_EQ(enabled[1].identifier, "panel");
    EXPECT_EQ(enabled[1].windows, std::vector<std::string>{"main"});
    EXPECT_EQ(enabled[1].url_patterns, std::vector<std::string>{"http://localhost:3460/*"});
    // Each allows the commands that the command table gives it, in the table's order, and every
    // command of the table is given to one of them.
    std::size_t given = 0;
    for (const desktop::Capability& capability : enabled) {
        EXPECT_EQ(capability.allowed, commands_of(capability.identifier))
            << "capabilities/" << capability.identifier
            << ".json against src/app/command_table.cpp";
        EXPECT_FALSE(capability.allowed.empty()) << capability.identifier;
        given += capability.allowed.size();
    }
    EXPECT_EQ(given, command_table().size());
}

TEST(BuildConfig, ThePermissionSetHasThePermissionsOfEveryCommandOfTheTable) {
    nlohmann::json set = nlohmann::json::parse(read_file(SOURCE / "permissions/app-acl.json"));
    std::vector<std::string> listed, table;
    for (const nlohmann::json& row : set["commands"]) {
        listed.push_back(row["command"]);
        std::string kebab = row["command"];
        std::replace(kebab.begin(), kebab.end(), '_', '-');
        EXPECT_EQ(row["allow"], "allow-" + kebab) << row;
        EXPECT_EQ(row["deny"], "deny-" + kebab) << row;
    }
    for (const CommandEntry& entry : command_table()) {
        table.emplace_back(entry.name);
    }
    EXPECT_EQ(listed, table) << "permissions/app-acl.json against src/app/command_table.cpp";
}

TEST(BuildConfig, UrlPatternsAreWrittenAsSerializedUrls) {
    // A pattern that is not in serialized form would never match a parsed page URL.
    for (const desktop::Capability& capability : capabilities()) {
        for (const std::string& pattern : capability.url_patterns) {
            std::string prefix = pattern.substr(0, pattern.find('*'));
            std::optional<url::Url> parsed = url::parse(prefix);
            ASSERT_TRUE(parsed.has_value()) << pattern;
            EXPECT_EQ(parsed->href(), prefix) << pattern;
        }
    }
}

TEST(BuildConfig, PatternMatching) {
    struct Case {
        std::string_view pattern, text;
        bool matches;
    };
    const Case cases[] = {
        {"http://localhost:3460/*", "http://localhost:3460/", true},
        {"http://localhost:3460/*", "http://localhost:3460/a/b?c#d", true},
        {"http://localhost:3460/*", "http://localhost:3460", false},
        {"http://localhost:3460/*", "http://localhost:34600/", false},
        {"http://localhost:3460/*", "xhttp://localhost:3460/", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"a**", "a", true},
        {"*.js", "/x.js.map", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop::url_pattern_matches(c.pattern, c.text), c.matches)
            << c.pattern << " against " << c.text;
    }
}

TEST(BuildConfig, WhoMayCallWhat) {
    struct Case {
        std::string_view window, url;
        // The capability whose commands of the command table it may call (every other command
        // of the table is refused); empty: none.
        std::string_view capability;
    };
    const Case cases[] = {
        {"main", "tramil://localhost/", "local"},
        {"main", "tramil://localhost/index.html", "local"},
        {"main", "http://localhost:3460/", "panel"},
        {"main", "http://localhost:3460/anything?x=1#y", "panel"},
        {"main", "http://localhost:3460", "panel"},
        {"main", "HTTP://LOCALHOST:3460/biblioteca", "panel"},
        // Another origin: host, port or scheme.
        {"main", "http://127.0.0.1:3460/", {}},
        {"main", "http://[::1]:3460/", {}},
        {"main", "http://localhost:3461/", {}},
        {"main", "http://localhost/", {}},
        {"main", "https://localhost:3460/", {}},
        {"main", "http://localhost:3460.evil.com/", {}},
        {"main", "http://localhost.evil.com:3460/", {}},
        {"main", "http://evil.com/http://localhost:3460/", {}},
        {"main", "tramil://localhost.evil/", {}},
        {"main", "tramil://evil/localhost/", {}},
        // The panel never serves pages with credentials in their address; such a page is refused
        // although it has the panel's origin.
        {"main", "http://user@localhost:3460/", {}},
        {"main", "http://user:secreto@localhost:3460/", {}},
        {"main", "tramil://user@localhost/", {}},
        // Not URLs at all.
        {"main", "", {}},
        {"main", "localhost:3460/", {}},
        {"main", "http://localhost:99999/", {}},
        // Any window but main.
        {"other", "tramil://localhost/", {}},
        {"other", "http://localhost:3460/", {}},
        {"", "http://localhost:3460/", {}},
        {"Main", "tramil://localhost/", {}},
    };
    for (const Case& c : cases) {
        for (const CommandEntry& command : command_table()) {
            bool expected = !c.capability.empty() && command.capability == c.capability;
            EXPECT_EQ(is_allowed(c.window, c.url, command.name), expected)
                << c.window << " " << c.url << " " << command.name;
        }
        for (std::string_view unknown : {"", "open", "bootStatus", "boot-status", "shell_open"}) {
            EXPECT_FALSE(is_allowed(c.window, c.url, unknown)) << c.url << " " << unknown;
        }
    }
}

TEST(BuildConfig, DenyWinsOverAllow) {
    std::vector<desktop::Capability> enabled(capabilities().begin(), capabilities().end());
    ASSERT_TRUE(desktop::is_allowed(enabled, "main", "tramil://localhost/", "retry"));
    // What the generator leaves of a capability that lists both allow-retry and deny-retry.
    std::erase(enabled[0].allowed, "retry");
    EXPECT_FALSE(desktop::is_allowed(enabled, "main", "tramil://localhost/", "retry"));
    EXPECT_TRUE(desktop::is_allowed(enabled, "main", "tramil://localhost/", "boot_status"));
}

// Width, height and colour type from a PNG's header chunk.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int colour_type = -1;
};

std::optional<PngHeader> png_header(std::string_view png) {
    if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        }
        return v;
    };
    return PngHeader{be32(16), be32(20), static_cast<unsigned char>(png[25])};
}

TEST(BuildConfig, CompiledInImages) {
    std::span<const std::uint8_t> rgba = window_icon_rgba();
    EXPECT_EQ(rgba.size(), 4096u);
    EXPECT_EQ(bytes_of(rgba), read_file(SOURCE / "icons/32x32.rgba"));
    // The icon is drawn on a transparent corner and an opaque middle.
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(rgba[(16 * 32 + 16) * 4 + 3], 255);

    std::string tray = bytes_of(tray_glyph_svg());
    EXPECT_EQ(tray, read_file(SOURCE / "icons/tray-symbolic.svg"));
    EXPECT_TRUE(tray.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" "
                                 "height=\"16\""));
}

TEST(BuildConfig, BundleIcons) {
    struct Case {
        std::string file;
        std::uint32_t size;
    };
    for (const Case& c : {Case{"32x32.png", 32}, Case{"128x128.png", 128},
                          Case{"128x128@2x.png", 256}, Case{"icon.png", 512}}) {
        std::optional<PngHeader> header = png_header(read_file(SOURCE / "icons" / c.file));
        ASSERT_TRUE(header.has_value()) << c.file;
        EXPECT_EQ(header->width, c.size) << c.file;
        EXPECT_EQ(header->height, c.size) << c.file;
        EXPECT_EQ(header->colour_type, 6) << c.file;
    }
}

TEST(BuildConfig, TrayGlyphDrawnAtEveryTraySize) {
    std::vector<desktop::IconPng> drawn = tray_glyph_pngs();
    std::vector<std::pair<int, int>> sizes;
    for (const desktop::IconPng& png : drawn) {
        sizes.emplace_back(png.size, png.scale);
        // icons/tray/ names each drawing by its size: "24x24@2.png" is drawn 48 pixels wide.
        std::string side = std::to_string(png.size);
        std::string name = side + "x" + side + (png.scale == 1 ? "" : "@2");
        EXPECT_EQ(bytes_of(png.png), read_file(SOURCE / "icons/tray" / (name + ".png"))) << name;
        std::optional<PngHeader> header = png_header(bytes_of(png.png));
        ASSERT_TRUE(header.has_value()) << name;
        EXPECT_EQ(header->width, static_cast<std::uint32_t>(png.size * png.scale)) << name;
        EXPECT_EQ(header->height, static_cast<std::uint32_t>(png.size * png.scale)) << name;
        EXPECT_EQ(header->colour_type, 6) << name;
    }
    EXPECT_EQ(
        sizes,
        (std::vector<std::pair<int, int>>{
            {16, 1}, {22, 1}, {24, 1}, {32, 1}, {48, 1}, {16, 2}, {22, 2}, {24, 2}, {32, 2}}));
}

TEST(BuildConfig, IcnsContainerHoldsPngEntriesOfTheirSizes) {
    const std::map<std::string, std::uint32_t> sizes = {
        {"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024},
        {"ic11", 32},  {"ic12", 64},  {"ic13", 256}, {"ic14", 512}};
    std::string icns = read_file(SOURCE / "icons/icon.icns");
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            v = (v << 8) | static_cast<unsigned char>(icns[at + i]);
        }
        return v;
    };
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(icns.substr(0, 4), "icns");
    ASSERT_EQ(be32(4), icns.size());
    std::set<std::string> seen;
    std::size_t at = 8;
    while (at < icns.size()) {
        ASSERT_LE(at + 8, icns.size());
        std::string type = icns.substr(at, 4);
        std::uint32_t length = be32(at + 4);
        ASSERT_GT(length, 8u) << type;
        ASSERT_LE(at + length, icns.size()) << type;
        ASSERT_TRUE(sizes.contains(type)) << type;
        std::optional<PngHeader> header =
            png_header(std::string_view(icns).substr(at + 8, length - 8));
        ASSERT_TRUE(header.has_value()) << type;
        EXPECT_EQ(header->width, sizes.at(type)) << type;
        EXPECT_EQ(header->height, sizes.at(type)) << type;
        seen.insert(type);
        at += length;
    }
    EXPECT_EQ(at, icns.size());
    EXPECT_TRUE(seen.contains("ic07") && seen.contains("ic08") && seen.contains("ic09"));
}

// The generator run on a copy of the configuration that a test may spoil first.
class Generator : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "src");
        for (const char* item : {"app.json", "capabilities", "permissions", "ui", "icons"}) {
            fs::copy(SOURCE / item, dir_ / "src" / item, fs::copy_options::recursive);
        }
    }

    // Exit status and standard error of one run.
    std::pair<int, std::string> run() {
        process::SpawnOptions options;
        options.stderr_mode = process::Stream::Pipe;
        options.stdout_mode = process::Stream::Null;
        std::string error;
        std::optional<process::Child> child = process::spawn(
            {std::string(TRAMIL_BINARY_DIR) + "/tramil_generate_build_config",
             (dir_ / "src").string(), (dir_ / "out").string(), (dir_ / "out/data.d").string()},
            options, &error);
        if (!child) {
            ADD_FAILURE() << error;
            return {-1, ""};
        }
        std::string text = process::read_all_and_close(child->take_stderr_fd());
        process::Termination end = child->wait();
        return {end.exited ? end.exit_status : -1, text};
    }

    fs::path src(const std::string& relative) const { return dir_ / "src" / relative; }

    testing::TempDir dir_;
};

TEST_F(Generator, AnUntouchedCopyGivesTheBuiltTables) {
    auto [status, error] = run();
    ASSERT_EQ(status, 0) << error;
    EXPECT_EQ(read_file(dir_ / "out/build_config_data.cpp"),
              read_file(fs::path(TRAMIL_BINARY_DIR) / "generated/build_config_data.cpp"));
    EXPECT_EQ(read_file(dir_ / "out/identity_values.hpp"),
              read_file(fs::path(TRAMIL_BINARY_DIR) / "generated/identity_values.hpp"));
    std::string deps = read_file(dir_ / "out/data.d");
    EXPECT_NE(deps.find("capabilities/panel.json"), std::string::npos) << deps;
    EXPECT_NE(deps.find("ui/boot.js"), std::string::npos) << deps;
}

void replace_in(const fs::path& file, std::string_view from, std::string_view to) {
    std::string text = read_file(file);
    std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write_file(file, text);
}

TEST_F(Generator, MalformedInputsStopItWithTheFileAndTheProblem) {
    struct Case {
        std::string name;
        std::function<void()> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"not JSON", [&] { replace_in(src("app.json"), "\"version\"", "version"); },
         "build configuration: app.json: is not valid JSON"},
        {"a window declared",
         [&] { replace_in(src("app.json"), "\"windows\": []", "\"windows\": [{}]"); },
         "app.json app: \"windows\" must be an empty array"},
        {"a misspelt member", [&] { replace_in(src("capabilities/panel.json"), "urls", "url"); },
         "capabilities/panel.json: unknown member \"url\""},
        {"an unknown permission",
         [&] { replace_in(src("capabilities/local.json"), "allow-retry", "allow-reboot"); },
         "capabilities/local.json: permission \"allow-reboot\" is not in __app-acl__"},
        {"a permission named against the rule",
         [&] {
             replace_in(src("permissions/app-acl.json"), "\"allow-open-agent\"", "\"allow-agent\"");
         },
         "permissions/app-acl.json: the allow permission of \"open_agent\" must be "
         "\"allow-open-agent\""},
        {"a pattern that leaves the host open",
         [&] {
             replace_in(src("capabilities/panel.json"), "http://localhost:3460/*",
                        "http://localhost*");
         },
         "capabilities/panel.json: URL pattern \"http://localhost*\" must name the whole origin"},
        {"a capability file that is not enabled",
         [&] { write_file(src("capabilities/extra.json"), "{}"); },
         "capabilities/extra.json: is not enabled"},
        {"an enabled capability without its file",
         [&] { fs::remove(src("capabilities/local.json")); },
         "capabilities/local.json: cannot be read"},
        {"an identifier that differs from the file name",
         [&] { replace_in(src("capabilities/local.json"), "\"local\"", "\"boot\""); },
         "capabilities/local.json: \"identifier\" must be \"local\""},
        {"a window icon of the wrong size",
         [&] { write_file(src("icons/32x32.rgba"), std::string(1024, '\0')); },
         "icons/32x32.rgba: must hold 32 x 32 RGBA pixels (4096 bytes), not 1024"},
        {"an asset without a known type", [&] { write_file(src("ui/notes.txt"), "x"); },
         "ui/notes.txt: has no known MIME type"},
        {"no entry page", [&] { fs::remove(src("ui/index.html")); }, "ui/: has no index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "src");
        fs::remove_all(dir_ / "out");
        SetUp();
        c.spoil();
        auto [status, error] = run();
        EXPECT_EQ(status, 1);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(dir_ / "out/build_config_data.cpp"));
    }
}

} // namespace
} // namespace tramil::build_config
