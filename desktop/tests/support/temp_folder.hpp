#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it (also when an
// assertion ended the test early).
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace test_support {

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("tolvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path / relative; }

    // Creates the file (and its folders) holding `bytes`; returns its path.
    std::filesystem::path file(const std::filesystem::path& relative, std::string_view bytes = "x") const {
        auto full = path / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
};

}  // namespace test_support
