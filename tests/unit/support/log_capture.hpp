// Captures what the code under test logs: the log file goes to a temporary folder for the life
// of the object, and messages() reads it back without the time stamps. Every message is written:
// repeats are not folded meanwhile.
#pragma once

#include "base/log.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tramil::testing {

class LogCapture {
  public:
    LogCapture() {
        log::set_fold_window(std::chrono::milliseconds(0));
        if (!log::open_in(folder_.path())) {
            std::abort();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() {
        log::close();
        log::set_fold_window(log::FOLD_WINDOW);
    }

    // The messages written so far, oldest first.
    std::vector<std::string> messages() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(folder_ / log::LOG_FILE_NAME));
        // "%Y-%m-%d %H:%M:%S " is 20 bytes.
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line.size() >= 20 ? line.substr(20) : line);
        }
        return lines;
    }

  private:
    TempDir folder_;
};

} // namespace tramil::testing
