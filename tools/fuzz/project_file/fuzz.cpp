// Project files come from other desks and from anywhere on disk. Whatever the bytes, the reader
// answers with a project or an error. A project it accepts is written; that text must read back,
// however large (the reader's limits count records, which the writer writes one for one), and
// from there on writing and reading change nothing. (The first save may still normalise a
// hand-edited file: a fader level written without its surrounding blanks renames a track whose
// automatic name quoted the blanks.) What the first read had to limit or give a new id is
// within the bounds once written: the written text reads with nothing left to repair.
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
    if (!(second->repairs == project::ReadRepairs{})) {
        std::fprintf(stderr, "the writer's text still held values to limit or ids to renew:\n%s\n", written.c_str());
        std::abort();
    }
    const auto rewritten = project::project_to_xml(*second, std::nullopt);
    const auto third = project::read_project_text(rewritten);
    if (!third || project::project_to_xml(*third, std::nullopt) != rewritten) {
        std::fprintf(stderr, "write -> read -> write changed the text:\n%s\n", rewritten.c_str());
        std::abort();
    }
    return 0;
}
