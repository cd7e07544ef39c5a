// Page events come from the page's script, which runs whatever a page can run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reactive/event_data.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto event = reactive::read_page_event(text);
    if (event) (void)reactive::event_kind_name(event->kind);
    return 0;
}
