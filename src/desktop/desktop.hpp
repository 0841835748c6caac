// The desktop layer as the core sees it. The core never includes a toolkit header; it builds a
// backend from a `BackendConfig`, then drives windows, menus, the tray and notifications through
// the interfaces below. The implementation in use lives in a folder of its own below this one;
// unit tests use a fake.
#pragma once

#include "base/result.hpp"
#include "platform/url/url.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tramil::desktop {

// What a navigation handler decides for one request.
enum class Decision { Allow, Deny };

// A command's answer: JSON text on success, or a rejection whose message the page is shown
// unchanged.
using Reply = Result<std::string>;

// Where a command runs: on the main thread, or on a worker thread of the bridge.
enum class CommandThread { Main, Worker };

// A call as the bridge hands it to a command: the URL of the page that made it (as the web view
// reports it at the time of the call) and the JSON text of its arguments.
struct CommandCall {
    std::string caller_url;
    std::string args_json;
};

using CommandHandler = std::function<Reply(const CommandCall&)>;

// Who may call a command: the page origins of one capability and the commands it allows. The
// layer admits a call only from the top frame of the window named in a capability, from a page
// whose URL matches one of its patterns, for a command the capability allows.
struct Capability {
    std::string identifier;                // "local", "panel"
    std::vector<std::string> windows;      // window labels
    std::vector<std::string> url_patterns; // "tramil://localhost/*", "http://localhost:3460/*"
    std::vector<std::string> allowed;      // command names
};

struct Command {
    std::string name;
    CommandThread thread = CommandThread::Main;
    CommandHandler handler;
};

// The keys that choose a menu item: one key and the modifiers held with it. `primary` is the
// desktop's command modifier, Cmd on macOS and Ctrl elsewhere.
struct Shortcut {
    std::string key; // a lowercase letter or a digit ("q", "1"), or a function key ("F11")
    bool primary = false;
    bool shift = false;
    bool alt = false;

    bool operator==(const Shortcut&) const = default;
};

// One entry of a menu, for the menu bar and the tray alike. A `Predefined` item is a standard
// action that the layer carries out itself; its id names the action: "predefined:" followed by
// about, hide, hide-others, show-all, close-window, undo, redo, cut, copy, paste, select-all,
// fullscreen, minimize or zoom; it may carry a shortcut like any item. Only the other items
// reach the menu-event callback. "hide" and "close-window" take the window out of sight; where
// nothing on the desktop would lead back to it, the layer may leave it within reach instead.
struct MenuItem {
    enum class Kind { Item, Separator, Submenu, Predefined };
    Kind kind = Kind::Item;
    std::string id; // item id, reported to the menu-event callback
    std::string label;
    bool enabled = true;
    std::optional<Shortcut> shortcut;
    std::vector<MenuItem> children; // for Submenu
    // A keyboard mnemonic: the letter of the label that chooses the item from the keyboard, on
    // desktops whose menus have them (the layer shows the letter in the label). Empty for none.
    std::string mnemonic;

    // The same item, chosen by the letter `letter` of its label.
    MenuItem with_mnemonic(std::string letter) && {
        mnemonic = std::move(letter);
        return std::move(*this);
    }

    static MenuItem item(std::string id, std::string label,
                         std::optional<Shortcut> shortcut = std::nullopt) {
        return {Kind::Item, std::move(id), std::move(label), true, std::move(shortcut), {}, {}};
    }
    // An item that only shows a text.
    static MenuItem disabled(std::string id, std::string label) {
        return {Kind::Item, std::move(id), std::move(label), false, {}, {}, {}};
    }
    // A standard action of the toolkit; its id is "predefined:" + `action`.
    static MenuItem predefined(const std::string& action, std::string label,
                               std::optional<Shortcut> shortcut = std::nullopt) {
        return {Kind::Predefined,
                "predefined:" + action,
                std::move(label),
                true,
                std::move(shortcut),
                {},
                {}};
    }
    static MenuItem separator() { return {Kind::Separator, {}, {}, true, {}, {}, {}}; }
    static MenuItem submenu(std::string label, std::vector<MenuItem> children) {
        return {Kind::Submenu, {}, std::move(label), true, {}, std::move(children), {}};
    }
};

// Why a top-level load brought no page. Loads that were stopped, replaced by another or
// refused by the navigation policy are no failures.
struct LoadFailure {
    // HttpError: the server answered the page with a status of 400 or more; the window never
    // shows that answer.
    enum class Kind { Failed, NotCommitted, HttpError };
    Kind kind = Kind::Failed;
    std::string detail; // the web engine's description, for the log
    // NotCommitted: how long the load was waited for.
    std::chrono::milliseconds limit{0};
    // HttpError: the status of the answer.
    int status = 0;
};

// Why the web process that ran the window's page ended.
enum class WebProcessEnd { Crashed, OutOfMemory, Ended };

// What became of a download that the web engine started on a page's behalf. Only a download of
// the window's page itself, from one of its `download_origins`, is saved, in the user's download
// folder, under its suggested name made safe (files::safe_file_name), or the next numbered name
// where that one is taken: nothing that is already there is ever opened, replaced or removed.
// Its bytes go to a folder of its own beside them until it is whole, and only then take their
// name; a download that fails leaves nothing behind. Every download gets one report when it
// starts and one when it ends (or one refusal).
struct DownloadReport {
    enum class Kind {
        Started, // saving began: `name` in `folder`
        Saved,   // whole, at `path` (`name` in `folder`), `bytes` long
        Failed,  // it ended unsaved (`problem`, `detail`); nothing of it is left
        Refused, // it never started (`refusal`); nothing was written
    };
    enum class Problem {
        Transfer,   // the web engine gave up (`detail`: its words)
        Incomplete, // the connection ended early: `bytes` of the `expected` came
        Folder,     // the download folder could not take it (`detail`: the system's words)
        Placing,    // it could not be given its name there (`detail`: why)
        Closing,    // the application ended first
    };
    enum class Refusal {
        Frame,         // a frame of the page asked for it, not the page
        OtherOrigin,   // its address is of no origin that may download
        LocalDocument, // a data: address, whose frame the engine does not tell
        Unguarded,     // the window's web view runs without its page extension
    };
    Kind kind = Kind::Started;
    std::string url; // the download's address; the core logs only its short form
    // The safe name it was asked under (Started, Failed), or the one it got (Saved); empty for a
    // download that failed before it was named.
    std::string name;
    std::string folder; // the download folder
    std::string path;   // Saved
    std::uint64_t bytes = 0;
    std::uint64_t expected = 0; // Incomplete
    Problem problem = Problem::Transfer;
    Refusal refusal = Refusal::OtherOrigin;
    std::string detail;
};

// The handlers a window reports to. Each runs on the main thread.
struct WindowHandlers {
    std::function<void(const std::string& url)> on_load_started;
    std::function<void(const std::string& url)> on_load_finished;
    // A top-level navigation of the window (links, forms, redirects, navigate()).
    std::function<Decision(const std::string& url)> on_navigation;
    // A request for a new window (target links, window.open); no window is ever created.
    std::function<void(const std::string& url)> on_new_window;
    // A top-level navigation refused whatever its address says (a redirect hop to another
    // scheme, a page sent to a local file): logged as refused, never handed to the browser.
    std::function<void(const std::string& url)> on_refused;
    // A file dropped on the window, which never opens it.
    std::function<void()> on_dropped_file;
    // A top-level load that failed, that had not committed within the window's commit limit (it
    // has been stopped), or whose http(s) answer had an error status (it is not shown); the
    // window still shows what it showed before, which may be nothing at all.
    std::function<void(const std::string& url, const LoadFailure& failure)> on_load_failed;
    // The web process of the page ended: the window shows nothing until it loads again.
    std::function<void(WebProcessEnd end)> on_web_process_ended;
    // A download of the page started, ended or was refused (see DownloadReport).
    std::function<void(const DownloadReport& report)> on_download;
};

struct Size {
    double width = 0;
    double height = 0;
};

// The label of the window that shows the panel: the capabilities name it, and the window-state
// file keeps its size and position under it.
inline constexpr const char MAIN_WINDOW[] = "main";

struct WindowOptions {
    std::string label = MAIN_WINDOW;
    std::string title;
    std::string url; // initial address
    double width = 0, height = 0;
    double min_width = 0, min_height = 0;
    // The size of a window that the window-state memory does not know, from the logical size of
    // the work area of the monitor it opens on; width × height without it.
    std::function<Size(Size work_area)> first_size;
    // What the window and its web view paint before the page does, "#rrggbb"; the toolkit's
    // colours without it.
    std::string background;
    WindowHandlers handlers;
    // The origins (scheme, host, port or its default) the page may load at the top level, as
    // the WHATWG parser computes them. Any other top-level load (a link, a form of any method, a
    // script, a redirect, a frame acting on the top window, data: and blob: documents) is stopped
    // before a request for it is sent, and so are the page's links and forms to javascript:,
    // file:, about:, data: and blob: addresses; each is reported to `on_navigation`, whose answer
    // can then only be to deny it. An about: document that the page's own script commits is
    // reported the same way and left, once per page load. Frames load and navigate as their page
    // wants. A layer that holds the page to these origins with an extension of its own inside the
    // web engine may find it missing: while the web view runs without its page extension, every
    // top-level load of another origin is refused before its request (links and forms followed by
    // a click still reach `on_navigation`), frames of other origins included. An address dropped
    // on the window is decided like a followed link.
    std::vector<url::OriginTuple> origins;
    // The origins whose pages may save downloads (an http or https link with a download
    // attribute, an answer the engine would save rather than show, a blob: made by the page);
    // every other download is refused and reported to `on_download`: one that a frame started
    // (when the engine says so), one of another origin or from a data: address, and every
    // download while the web view runs without its page extension. None when empty.
    std::vector<url::OriginTuple> download_origins;
    // The page's context menu: items reported to the menu-event callback, separators, and the
    // predefined cut, copy, paste and select-all (enabled where the page allows them). No menu at
    // all when empty; never the web engine's own.
    std::vector<MenuItem> context_menu;
    // The window carries the application's menu bar (BackendConfig::menu_bar), when there is one.
    bool menu_bar = false;
    // How long a top-level load may take to commit before it is stopped and reported to
    // `on_load_failed`; no limit when zero.
    std::chrono::milliseconds commit_limit{0};
};

class Window {
  public:
    virtual ~Window() = default;

    virtual std::string label() const = 0;
    // Every operation below must be called on the main thread.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void unminimize() = 0;
    virtual void focus() = 0;
    virtual bool is_visible() const = 0;
    // Visible, not minimized or otherwise kept off the screen by the desktop, and not fully
    // obscured.
    virtual bool is_on_screen() const = 0;
    // A page's alert or confirm is open, waiting for the user.
    virtual bool has_open_dialog() const = 0;
    // A top-level load has been asked for (or the page started one) and has neither committed
    // nor failed yet.
    virtual bool is_loading() const = 0;
    // The commit limit of the top-level loads started from now on (WindowOptions::commit_limit
    // at first); no limit when zero.
    virtual void set_commit_limit(std::chrono::milliseconds limit) = 0;
    virtual std::string current_url() const = 0;
    virtual bool navigate(const std::string& url) = 0;
    virtual bool reload() = 0;
    // Evaluates `script` in the page's main world; `done` runs on the main thread exactly once,
    // at the latest when the deadline passes, with the completion value as JSON text ("null" for
    // undefined), or an error whose message says that the script threw, the page went away or
    // the deadline passed.
    virtual void evaluate(const std::string& script, std::chrono::milliseconds deadline,
                          std::function<void(Result<std::string>)> done) = 0;
    virtual Size logical_size() const = 0;
    // The logical size of the monitor that holds the window, or of the primary one.
    virtual std::optional<Size> monitor_size() const = 0;
    virtual void set_logical_size(Size size) = 0;
    virtual void center() = 0;
};

// A tray or menu item whose text may change later; safe to copy between threads, but set_text
// must run on the main thread.
class MenuItemHandle {
  public:
    virtual ~MenuItemHandle() = default;
    virtual void set_text(const std::string& text) = 0;
};

class Backend;

// A file of the embedded pages.
struct EmbeddedFile {
    std::string mime_type; // "text/html; charset=utf-8", "text/javascript; charset=utf-8", ...
    std::string bytes;     // decompressed content
};

// An icon drawn at one size: `size` × `size` logical pixels, at `scale` device pixels to each
// (so a PNG of size · scale pixels a side).
struct IconPng {
    int size = 0;
    int scale = 1;
    std::span<const std::uint8_t> png = {};
};

struct BackendConfig {
    std::string application_id; // "es.tramil.tramil"
    std::string product_name;   // "Tramil"
    std::string version;        // "0.1.34"
    // Folder for the window-state memory (".window-state.json").
    std::string support_folder;
    // Whether the web engine keeps its data (storage, cookies, caches) on disk; false: an
    // ephemeral session, for a process that keeps nothing of its own.
    bool keep_website_data = true;
    std::vector<Command> commands;
    // Who may call the commands; the bridge refuses every call no capability allows.
    std::vector<Capability> capabilities;
    // The embedded pages, served under the application's own scheme: the file at a path ("/"
    // stands for "/index.html"), or nothing.
    std::function<std::optional<EmbeddedFile>(std::string_view path)> asset;
    // Sent with every embedded page.
    std::string content_security_policy;
    // The default window icon: 32 x 32 RGBA pixels; the tray glyph, an SVG drawing that a tray
    // may recolour to suit its panel; and the same glyph drawn in pixels at the sizes of trays.
    // All point into data that outlives the application.
    std::span<const std::uint8_t> window_icon_rgba;
    std::span<const std::uint8_t> tray_glyph_svg;
    std::vector<IconPng> tray_glyph_pngs;
    std::vector<MenuItem> menu_bar;
    // Called once the event loop runs, before any other event; a thrown exception ends the
    // program through the internal-fault path.
    std::function<void(Backend&)> setup;
    // The single-instance handler: a second start of the application.
    std::function<void(Backend&)> on_second_instance;
    // In the second start itself, before it hands over: the instance already running is of
    // another build than this one (its identity, empty when it does not tell). The handler may
    // notify; the running instance's window is shown all the same.
    std::function<void(Backend&, const std::string& running_identity)> on_another_build_running;
    // The user reopens the application while no window is visible.
    std::function<void(Backend&)> on_reopen;
    // A menu item (menu bar or tray) was chosen.
    std::function<void(Backend&, const std::string& id)> on_menu_event;
};

// The tray: an icon with a menu built from a plain description.
struct TrayOptions {
    std::string id; // "tramil"
    std::string tooltip;
    std::vector<MenuItem> items;
    // The item whose text, after the tooltip, describes the icon to assistive technologies and
    // in the tray's tooltip ("Tramil — {text}"), as it changes. Empty: the tooltip alone.
    std::string described_by;
};

// The toolkit's side of the application: its event loop, windows, tray and notifications.
class Backend {
  public:
    virtual ~Backend() = default;

    // Runs `fn` on the main thread; never waits. Callable from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Asks the loop to end; run() then returns `code`.
    virtual void exit(int code) = 0;
    // Ends the loop, then replaces the process with a fresh copy of the executable, with the
    // same arguments and `environment` ("NAME=value" entries). Returns only if the exec failed.
    virtual void restart(const std::vector<std::string>& environment) = 0;

    // Main thread only.
    virtual Window* create_window(const WindowOptions& options) = 0;
    virtual Window* window(const std::string& label) = 0;
    virtual void create_tray(const TrayOptions& options) = 0;
    // The handle of a tray or menu-bar item by id, or nothing.
    virtual std::shared_ptr<MenuItemHandle> menu_item(const std::string& id) = 0;
    // Any thread.
    virtual void notify(const std::string& title, const std::string& body) = 0;

    // Runs the event loop until exit(); returns the exit code. Called once, on the main thread.
    virtual int run() = 0;
};

// Builds the backend; implemented by the desktop layer in use.
std::unique_ptr<Backend> make_backend(BackendConfig config);

// Opening the application when the user's session starts: a wish the desktop keeps for the user,
// made and undone only when the user asks (`tramil --autostart on|off`), never by the application
// on its own. Implemented by the desktop layer in use; called before anything else starts (no
// backend, no display, no log, no other thread).

// Where the desktop keeps that wish, as the help names it to the user.
std::string start_at_login_place();

// Keeps the wish to open `executable` (the running executable's absolute path; nothing when the
// system does not say) at login (`on`), or drops it: the sentence to show, saying what was done,
// or an error whose message says why it could not be done. The system's words in either are
// Spanish.
Result<std::string> set_start_at_login(bool on, const std::optional<std::string>& executable);

} // namespace tramil::desktop
