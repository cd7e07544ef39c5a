// project_roundtrip FILE [FOLDER]
// Reads FILE as a project, as opening it would (the project remembers FILE's folder), and prints
// to standard output the text the writer produces for it saved in FOLDER (default: FILE's own
// folder, which decides the relative audio paths). A file the reader refuses: its error on
// standard error and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "process/memory_policy.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [FOLDER]\n", argv[0]);
        return 2;
    }
    // The tool builds a show's text, its records and the text written back once each, tens of
    // megabytes for a large show, and then exits: the desk's memory policy faults that memory in
    // large steps and huge pages, which costs less kernel time than the parse.
    tolvane::keep_freed_memory();
    namespace project = tolvane::engine::project;
    const std::filesystem::path file = argv[1];
    auto loaded = project::read_project_file(file);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
        return 1;
    }
    const auto file_folder = std::filesystem::absolute(file).parent_path().string();
    loaded->project_folder = file_folder;
    const std::string folder = argc == 3 ? std::string(argv[2]) : file_folder;
    const auto text = project::project_to_xml(*loaded, folder);
    std::fwrite(text.data(), 1, text.size(), stdout);
    const int status = std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
    // The records and both texts die with the process: freeing them block by block first would
    // only cost time.
    std::_Exit(status);
}
