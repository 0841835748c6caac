// The resident memory of the process around ten poller cycles on a large library, each cycle run
// on a thread of its own as the poller does: once with the memory handed back after each cycle,
// once without, each in a fresh process (this program starts itself again for the second).
//
//     tramil_bench_poller_memory [MEGABYTES] [CYCLES]
//
// Prints the RSS before the first document, after each cycle, at the end, and after one more
// cycle on a small library.
#include "panel/panel_address.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "state_document.hpp"
#include "status/freed_memory.hpp"
#include "status/poller_cycle.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tramil;

// A desktop layer that does nothing: the cycle posts tray texts and notices to it.
class NullWindow : public desktop::Window {
  public:
    std::string label() const override { return desktop::MAIN_WINDOW; }
    void show() override {}
    void hide() override {}
    void unminimize() override {}
    void focus() override {}
    bool is_visible() const override { return true; }
    bool is_on_screen() const override { return true; }
    bool has_open_dialog() const override { return false; }
    bool is_loading() const override { return false; }
    void set_commit_limit(std::chrono::milliseconds) override {}
    std::string current_url() const override { return "tramil://localhost/"; }
    bool navigate(const std::string&) override { return true; }
    bool reload() override { return true; }
    void evaluate(const std::string&, std::chrono::milliseconds,
                  std::function<void(Result<std::string>)> done) override {
        done(rejection("no page"));
    }
    desktop::Size logical_size() const override { return {}; }
    std::optional<desktop::Size> monitor_size() const override { return std::nullopt; }
    void set_logical_size(desktop::Size) override {}
    void center() override {}
};

class NullBackend : public desktop::Backend {
  public:
    void post(std::function<void()>) override {}
    void exit(int) override {}
    void restart(const std::vector<std::string>&) override {}
    desktop::Window* create_window(const desktop::WindowOptions&) override { return &window_; }
    desktop::Window* window(const std::string&) override { return &window_; }
    void create_tray(const desktop::TrayOptions&) override {}
    std::shared_ptr<desktop::MenuItemHandle> menu_item(const std::string&) override {
        return nullptr;
    }
    void notify(const std::string&, const std::string&) override {}
    int run() override { return 0; }

  private:
    NullWindow window_;
};

long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

int measure(bool hand_back, std::size_t megabytes, int cycles) {
    std::string rounds[2] = {bench::state_document(megabytes * 1000 * 1000, 0),
                             bench::state_document(megabytes * 1000 * 1000, 1)};
    // What generating the documents left behind goes first, in both runs alike.
    return_freed_memory(LARGE_DOCUMENT_BYTES);
    std::printf("%s: RSS before the first cycle, the two %zu MB documents in memory: %ld MiB\n",
                hand_back ? "memory handed back after each cycle" : "memory kept by the allocator",
                megabytes, rss_kib() / 1024);
    NullBackend backend;
    Registry registry;
    registry.attach(backend);
    registry.register_boot_state(std::make_unique<BootState>(
        boot_page_url(), PanelAddress{*url::parse("http://localhost:3460/")}, true));
    set_phase(*registry.boot_state(), BootPhase::Ready);
    registry.register_tray_items();

    PollerDeps deps;
    int turn = 0;
    deps.fetch = [&](const url::Url&, std::string_view, std::chrono::milliseconds, std::size_t) {
        return Result<std::string>(rounds[turn++ % 2]); // a fresh copy, as a fetched body is
    };
    if (!hand_back) {
        deps.release_memory = nullptr;
    }
    PollerState state;
    for (int i = 1; i <= cycles; ++i) {
        std::thread([&] { run_poller_cycle(registry, state, deps); }).join();
        std::printf("  after cycle %2d: RSS %ld MiB\n", i, rss_kib() / 1024);
    }
    std::printf("  after %d cycles of a %zu MB library: RSS %ld MiB\n", cycles, megabytes,
                rss_kib() / 1024);
    rounds[0] = rounds[1] = bench::state_document(20 * 1000, 0);
    std::thread([&] { run_poller_cycle(registry, state, deps); }).join();
    std::printf("  after one more cycle, of a 20 kB library: RSS %ld MiB\n", rss_kib() / 1024);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    int cycles = argc > 2 ? std::atoi(argv[2]) : 10;
    if (argc > 3 && std::strcmp(argv[3], "--keep") == 0) {
        return measure(false, megabytes, cycles);
    }
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        std::string mb = std::to_string(megabytes), n = std::to_string(cycles);
        execl("/proc/self/exe", argv[0], mb.c_str(), n.c_str(), "--keep", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("\n");
    return measure(true, megabytes, cycles);
}
