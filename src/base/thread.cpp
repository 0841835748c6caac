#include "base/thread.hpp"

#include "base/log.hpp"

#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

namespace tramil {

bool start_thread(std::string_view name, std::function<void()> body, std::source_location where) {
    std::string short_name(name.substr(0, 15));
    try {
        std::thread([short_name, body = std::move(body), where] {
            pthread_setname_np(pthread_self(), short_name.c_str());
            guarded(body, where);
        }).detach();
        return true;
    } catch (const std::system_error& error) {
        log::log_line(
            "fallo interno: " +
            describe_fault(where, "no arranca el hilo " + std::string(name) + ": " + error.what()));
        return false;
    }
}

} // namespace tramil
