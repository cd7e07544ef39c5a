// project_roundtrip FILE [FOLDER]
// Reads FILE as a project, as opening it would (the project remembers FILE's folder), and prints
// to standard output the text the writer produces for it saved in FOLDER (default: FILE's own
// folder, which decides the relative audio paths). A file the reader refuses: its error on
// standard error and exit status 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "memory_policy.hpp"

namespace {

// The tool builds a show's text, its records and the text written back once each, tens of
// megabytes for a large show, and then exits. Faulted in 4 KiB at a time, that memory costs
// more kernel time than the parse: the heap is grown in large steps and asked for in huge pages,
// which the system grants where it can (elsewhere it stays in small pages, only slower).
void use_large_heap_pages() {
    constexpr std::size_t step = std::size_t{64} << 20;
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    tolvane::keep_freed_memory();
    ::mallopt(M_TOP_PAD, static_cast<int>(step));
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // A block larger than what the heap has left grows it by the step; freed, it stays there.
    // (Through a volatile pointer: the compiler may drop a block that nothing uses.)
    void* volatile block = std::malloc(huge_page);
    std::free(block);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const auto begin = (before + huge_page - 1) & ~(huge_page - 1);
    if (after > begin) ::madvise(reinterpret_cast<void*>(begin), after - begin, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [FOLDER]\n", argv[0]);
        return 2;
    }
    use_large_heap_pages();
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
