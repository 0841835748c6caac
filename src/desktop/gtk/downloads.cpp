#include "desktop/gtk/downloads.hpp"

#include "base/log.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/post_to_main.hpp"
#include "platform/files/download_name.hpp"
#include "platform/files/no_replace_move.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tramil::desktop::gtk {
namespace {

// What the engine writes in a private folder: the download, and beside it while it runs the
// file it fills before renaming it to the first.
constexpr const char* PARTIAL_NAME = "descarga";
constexpr const char* ENGINE_PARTIAL_NAME = "descarga.wkdownload";
constexpr const char* PRIVATE_FOLDER_PATTERN = ".tramil-descarga-XXXXXX";

// One open descriptor, closed with the object.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

  private:
    int fd_ = -1;
};

std::string system_words(int error) {
    return std::strerror(error);
}

// The length the answer announced, when the bytes that came can be held to it: a body sent with
// a content coding is counted by the engine once decoded.
std::uint64_t announced_length(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response == nullptr) {
        return 0;
    }
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* coding =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0) {
        return 0;
    }
    return webkit_uri_response_get_content_length(response);
}

// Removes what the engine writes in a private folder, then the folder; false when the folder is
// still there (the engine's process was still writing into it).
bool remove_private_folder(int folder_fd, const std::string& leaf) {
    Descriptor inside(
        ::openat(folder_fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inside) {
        ::unlinkat(inside.get(), PARTIAL_NAME, 0);
        ::unlinkat(inside.get(), ENGINE_PARTIAL_NAME, 0);
    }
    return ::unlinkat(folder_fd, leaf.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Stands for the destination handler of a download that must not be written: were the engine
// to ask after all, its own choice would be a file of the download folder.
gboolean refuse_destination(WebKitDownload* download, gchar*, gpointer) {
    guard_callback([&] { webkit_download_cancel(download); });
    return TRUE;
}

// Cancels `download`, before or after it asked where to write.
void cancel(WebKitDownload* download) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(refuse_destination), nullptr);
    webkit_download_cancel(download);
}

// What the context does with a download once the application ends.
void refuse_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
    guard_callback([&] { cancel(download); });
}

} // namespace

std::string download_folder() {
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (special != nullptr && *special != '\0' && g_file_test(special, G_FILE_TEST_IS_DIR)) {
        return special;
    }
    return g_get_home_dir();
}

struct Downloads::Leftover {
    Descriptor folder_fd;
    std::string folder;
    std::string leaf;
};

struct Downloads::Transfer {
    Downloads* owner = nullptr;
    GObjectRef<WebKitDownload> download;
    Handler report;
    std::string url;
    std::string name;   // safe
    std::string folder; // the download folder
    Descriptor folder_fd;
    std::string private_leaf; // the private folder's name in it, while it is there
    // Reported as ended (or never to be): nothing the engine says of it any more counts.
    bool ended = false;

    DownloadReport base(DownloadReport::Kind kind) const {
        DownloadReport report;
        report.kind = kind;
        report.url = url;
        report.name = name;
        report.folder = folder;
        return report;
    }

    void fail(DownloadReport::Problem problem, std::string detail, std::uint64_t bytes = 0,
              std::uint64_t expected = 0) {
        ended = true;
        remove_private();
        DownloadReport failed = base(DownloadReport::Kind::Failed);
        failed.problem = problem;
        failed.detail = std::move(detail);
        failed.bytes = bytes;
        failed.expected = expected;
        report(failed);
    }

    // Where the engine is to write, or an error with the system's words.
    Result<std::string> make_private_folder() {
        folder_fd = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder_fd) {
            int error = errno;
            return system_failure(error, system_words(error));
        }
        std::string pattern = (std::filesystem::path(folder) / PRIVATE_FOLDER_PATTERN).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            int error = errno;
            return system_failure(error, system_words(error));
        }
        private_leaf = std::filesystem::path(pattern).filename().string();
        return (std::filesystem::path(pattern) / PARTIAL_NAME).string();
    }

    void remove_private() {
        if (private_leaf.empty()) {
            return;
        }
        if (!remove_private_folder(folder_fd.get(), private_leaf)) {
            owner->leftovers_.push_back(
                {Descriptor(::fcntl(folder_fd.get(), F_DUPFD_CLOEXEC, 0)), folder, private_leaf});
        }
        private_leaf.clear();
    }

    // The engine says the download is done: whole, or cut short without a word.
    void place() {
        ended = true;
        guint64 received = webkit_download_get_received_data_length(download.get());
        std::uint64_t expected = announced_length(download.get());
        if (expected > 0 && received < expected) {
            fail(DownloadReport::Problem::Incomplete, {}, received, expected);
            return;
        }
        Descriptor inside(::openat(folder_fd.get(), private_leaf.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat written {};
        if (!inside || ::fstatat(inside.get(), PARTIAL_NAME, &written, AT_SYMLINK_NOFOLLOW) != 0) {
            int error = errno;
            fail(DownloadReport::Problem::Placing, system_words(error));
            return;
        }
        if (!S_ISREG(written.st_mode)) {
            fail(DownloadReport::Problem::Placing, "lo descargado no es un archivo");
            return;
        }
        Result<std::string> placed =
            files::move_without_replacing(inside.get(), PARTIAL_NAME, folder_fd.get(), name);
        if (!placed) {
            fail(DownloadReport::Problem::Placing, placed.error().message);
            return;
        }
        remove_private();
        DownloadReport saved = base(DownloadReport::Kind::Saved);
        saved.name = *placed;
        saved.path = (std::filesystem::path(folder) / *placed).string();
        saved.bytes = static_cast<std::uint64_t>(written.st_size);
        report(saved);
    }
};

Downloads::Downloads(WebKitWebContext* context, Admit admit)
    : context_(context), admit_(std::move(admit)) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

Downloads::~Downloads() {
    cancel_all();
    remove_leftovers();
}

void Downloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    guard_callback([&] { static_cast<Downloads*>(self)->started(download); });
}

void Downloads::started(WebKitDownload* download) {
    std::optional<Handler> handler = admit_(download);
    if (!handler) {
        // Before the engine asks where to write: nothing is written.
        cancel(download);
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->owner = this;
    transfer->download = GObjectRef<WebKitDownload>::share(download);
    transfer->report = std::move(*handler);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    transfer->url = uri != nullptr ? uri : "";
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination),
                     transfer.get());
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), transfer.get());
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), transfer.get());
    transfers_.insert_or_assign(download, std::move(transfer));
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
    return guard_callback([&]() -> gboolean {
        auto* transfer = static_cast<Transfer*>(data);
        transfer->name = files::safe_file_name(suggested != nullptr ? suggested : "");
        transfer->folder = download_folder();
        Result<std::string> destination = transfer->make_private_folder();
        if (!destination) {
            transfer->fail(DownloadReport::Problem::Folder, destination.error().message);
            webkit_download_cancel(download);
            return TRUE;
        }
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, destination->c_str());
        transfer->report(transfer->base(DownloadReport::Kind::Started));
        return TRUE;
    });
}

void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
    guard_callback([&] {
        auto* transfer = static_cast<Transfer*>(data);
        if (!transfer->ended) {
            transfer->fail(DownloadReport::Problem::Transfer,
                           error != nullptr ? error->message : "");
        }
    });
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
    // Also after `failed`, which came first.
    guard_callback([&] {
        auto* transfer = static_cast<Transfer*>(data);
        if (!transfer->ended) {
            transfer->place();
        }
        transfer->owner->forget(download);
    });
}

void Downloads::forget(WebKitDownload* download) {
    auto found = transfers_.find(download);
    if (found == transfers_.end()) {
        return;
    }
    g_signal_handlers_disconnect_by_data(download, found->second.get());
    // Released once the engine's signal is over, not from inside it.
    std::shared_ptr<Transfer> done(std::move(found->second));
    transfers_.erase(found);
    post_to_main([done] {});
}

void Downloads::cancel_all() {
    if (context_ != nullptr) {
        g_signal_handlers_disconnect_by_data(context_, this);
        g_signal_connect(context_, "download-started", G_CALLBACK(refuse_download), nullptr);
        context_ = nullptr;
    }
    for (auto& [download, transfer] : transfers_) {
        g_signal_handlers_disconnect_by_data(download, transfer.get());
        if (!transfer->ended) {
            cancel(download);
            transfer->fail(DownloadReport::Problem::Closing, {});
        }
    }
    transfers_.clear();
}

void Downloads::remove_leftovers() {
    for (Leftover& left : leftovers_) {
        if (!remove_private_folder(left.folder_fd.get(), left.leaf)) {
            int error = errno;
            log::log_line(
                "descarga: no se pudo quitar la carpeta " +
                log::bounded_value((std::filesystem::path(left.folder) / left.leaf).string()) +
                ": " + system_words(error));
        }
    }
    leftovers_.clear();
}

} // namespace tramil::desktop::gtk
