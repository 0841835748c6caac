#include "desktop/main_thread.hpp"

#include <thread>

namespace tramil {
namespace {

// Static initialization runs on the thread that starts the process.
const std::thread::id main_thread_id = std::this_thread::get_id();

} // namespace

bool on_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

} // namespace tramil
