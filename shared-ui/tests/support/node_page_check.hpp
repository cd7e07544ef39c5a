#pragma once
// Runs a page double check under node: the program (a check file with the scripts it exercises
// put in front) is written to a temporary file, node runs it, and its exit status and output
// (stdout and stderr) come back. A check prints "all page checks passed" when nothing failed.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

struct NodeRun {
    int status = -1;
    std::string output;
};

// The text of a check file; empty when it cannot be read.
inline std::string read_check_file(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline NodeRun run_node_program(const std::string& node, const std::string& program, const std::string& stem) {
    const auto path = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + ".js");
    std::ofstream(path) << program;
    NodeRun run;
    if (FILE* pipe = ::popen((node + " " + path.string() + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
        run.status = ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return run;
}

}  // namespace test_support
