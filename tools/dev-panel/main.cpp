// tramil-dev-panel: a stand-in for the publishing panel, for development and end-to-end tests.
// Two loopback servers: the panel's own port and a control port; see README.md.
#include "control_routes.hpp"
#include "demo_layout.hpp"
#include "first_start.hpp"
#include "options.hpp"
#include "panel_routes.hpp"
#include "panel_settings.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <pthread.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tramil::dev_panel;

constexpr const char* HOST = "127.0.0.1";
constexpr int EXIT_USAGE = 64;

std::string new_run_id() {
    std::random_device random;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string run;
    for (int i = 0; i < 16; ++i) {
        run += "0123456789abcdef"[digit(random)];
    }
    return run;
}

// The port bound, or 0 when the port cannot be had.
int bind(httplib::Server& server, int port) {
    if (port == 0) {
        int bound = server.bind_to_any_port(HOST);
        return bound > 0 ? bound : 0;
    }
    return server.bind_to_port(HOST, port) ? port : 0;
}

void configure(httplib::Server& server, std::size_t threads) {
    // Hanging root requests each hold a worker until they are released.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_keep_alive_timeout(2);
    // The library's default adds SO_REUSEPORT, which would let a second panel share the port
    // silently instead of failing to start.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

bool wait_until_running(const httplib::Server& server) {
    for (int i = 0; i < 2500; ++i) {
        if (server.is_running()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

int run(const Options& options) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        std::cerr << "tramil-dev-panel: HOME no está definido\n";
        return 1;
    }
    const DemoLayout layout = demo_layout(home);
    FirstStart first_start;
    if (options.install) {
        if (auto failure = prepare_first_start(layout, first_start)) {
            std::cerr << "tramil-dev-panel: " << *failure << "\n";
            return 1;
        }
        std::cerr << "panel sustituto: "
                  << (first_start.record_written ? "registro de instalación escrito en "
                                                 : "se deja el registro de instalación de ")
                  << layout.record << std::endl;
    }

    PanelSettings settings(new_run_id(), std::chrono::seconds(options.step_seconds));
    httplib::Server panel;
    httplib::Server control;
    configure(panel, 64);
    configure(control, 8);
    Ports ports;
    ports.panel = bind(panel, options.port);
    if (ports.panel == 0) {
        std::cerr << "tramil-dev-panel: no se puede escuchar en " << HOST << ":" << options.port
                  << "\n";
        return 1;
    }
    ports.control = bind(control, options.control_port);
    if (ports.control == 0) {
        std::cerr << "tramil-dev-panel: no se puede escuchar en " << HOST << ":"
                  << options.control_port << " (control)\n";
        return 1;
    }
    add_panel_routes(panel, settings, layout, ports);
    add_control_routes(control, settings, layout, ports, first_start);

    std::atomic<bool> stopping = false;
    auto serve = [&stopping](httplib::Server& server) {
        server.listen_after_bind();
        if (!stopping) {
            ::kill(::getpid(), SIGTERM); // a server that ends by itself ends the panel
        }
    };
    std::thread panel_thread(serve, std::ref(panel));
    std::thread control_thread(serve, std::ref(control));
    if (wait_until_running(panel) && wait_until_running(control)) {
        std::cout << "panel: http://localhost:" << ports.panel << "/\n"
                  << "control: http://127.0.0.1:" << ports.control << "/" << std::endl;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int signal = 0;
    sigwait(&signals, &signal);

    stopping = true;
    settings.stop();
    // stop() does nothing before the loop runs; wait for it so that the join cannot hang.
    wait_until_running(panel);
    wait_until_running(control);
    panel.stop();
    control.stop();
    panel_thread.join();
    control_thread.join();
    std::cerr << "panel sustituto: parado (señal " << signal << ")" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so every thread inherits the mask and only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto options = parse_options({argv + 1, argv + argc}, error);
    if (!options) {
        std::cerr << "tramil-dev-panel: " << error << "\n" << usage_text();
        return EXIT_USAGE;
    }
    if (options->help) {
        std::cout << usage_text();
        return 0;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::cerr << "tramil-dev-panel: fallo interno: " << e.what() << "\n";
        return 1;
    }
}
