#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace project_ops_test {

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("tolvane-ops-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Creates the file (and its folders) with a few bytes in it; returns its path.
    std::filesystem::path file(const std::filesystem::path& relative) const {
        auto full = path / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << "x";
        return full;
    }
};

}  // namespace project_ops_test
