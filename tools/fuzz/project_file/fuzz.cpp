// Project files come from other desks and from anywhere on disk. Whatever the bytes, the reader
// answers with a project or an error; a project it accepts is written, and that text must read
// back to a project that writes the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace project = tolvane::engine::project;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto first = project::read_project_text(text);
    if (!first) return 0;
    const auto written = project::project_to_xml(*first, std::nullopt);
    const auto second = project::read_project_text(written);
    if (!second) {
        std::fprintf(stderr, "the writer's text was refused: %s\n%s\n", second.error().message.c_str(), written.c_str());
        std::abort();
    }
    if (project::project_to_xml(*second, std::nullopt) != written) {
        std::fprintf(stderr, "write -> read -> write changed the text:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
