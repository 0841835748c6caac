// The downloads that the web engine starts on the pages' behalf, for every window of one web
// context. The window whose page started a download decides whether it is saved (PageEvents,
// on the rule of desktop/download_admission.hpp); one it refuses is cancelled as it starts,
// before the engine has chosen where to write, so that nothing is written at all.
//
// The engine writes an admitted download into a fresh private folder (mkdtemp, 0700) inside the
// download folder, under a fixed name, never overwriting; when the engine fails to create a file
// it removes that name, so it must never be given a name that the user has. Only a whole download
// leaves that folder: it is moved to its safe name in the download folder by a rename that cannot
// replace anything (files::move_without_replacing), and the private folder goes. A download that
// fails, that brings fewer bytes than its answer announced (the engine reports such a cut
// connection as finished), or that is still running when the application ends, leaves nothing:
// the file it wrote and its private folder are removed, and nothing else ever is.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/gtk/gobject_ref.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

// The folder downloads are saved in: the user's download folder (XDG_DOWNLOAD_DIR in
// user-dirs.dirs) when it names a folder, else HOME.
std::string download_folder();

class Downloads {
  public:
    using Handler = std::function<void(const DownloadReport&)>;
    // The window's answer for a download that started: the handler that hears what becomes of
    // it, or nothing when it is refused (the window has reported why).
    using Admit = std::function<std::optional<Handler>(WebKitDownload*)>;

    Downloads(WebKitWebContext* context, Admit admit);
    // Cancels what still runs and removes what it left.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // The application ends: every download still running is cancelled and reported as ended by
    // the closing, its file and its private folder removed; the context is let go.
    void cancel_all();
    // Once the engine's processes have ended: the private folders that a cancelled download's
    // process was still writing into when it was cancelled.
    void remove_leftovers();

  private:
    struct Transfer;
    struct Leftover;

    static void on_download_started(WebKitWebContext* context, WebKitDownload* download,
                                    gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer transfer);
    static void on_failed(WebKitDownload* download, GError* error, gpointer transfer);
    static void on_finished(WebKitDownload* download, gpointer transfer);
    void started(WebKitDownload* download);
    void forget(WebKitDownload* download);

    WebKitWebContext* context_ = nullptr; // until cancel_all: the context must be free to go
    Admit admit_;
    std::map<WebKitDownload*, std::unique_ptr<Transfer>> transfers_;
    std::vector<Leftover> leftovers_;
};

} // namespace tramil::desktop::gtk
