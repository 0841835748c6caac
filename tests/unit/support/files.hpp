// Reading and writing whole files in tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tramil::testing {

// A missing file gives an empty string, just as an empty one does.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // Replaces existing content. The temporary stream closes as this statement ends, so the file
    // can be read right after.
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace tramil::testing
