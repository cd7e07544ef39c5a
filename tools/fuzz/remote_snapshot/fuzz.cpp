// The web remote reads whatever the desk's state route and event stream deliver. Whatever arrives:
// a refused text leaves the store as it was; an accepted one is what the store holds after the
// merge, and merging the same text again writes nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web_remote/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    web_remote::SnapshotStore store;
    const auto parsed = web_remote::parse_snapshot(text);
    const auto applied = web_remote::apply_snapshot_text(store, text);
    if (parsed.has_value() != applied.has_value()) __builtin_trap();
    if (!parsed) {
        if (store.peek() != web_remote::RemoteSnapshot{}) __builtin_trap();
        return 0;
    }
    if (store.peek() != *parsed) __builtin_trap();
    const auto mark = store.lens().write_mark();
    if (!web_remote::apply_snapshot_text(store, text) || store.lens().write_mark() != mark) __builtin_trap();
    return 0;
}
