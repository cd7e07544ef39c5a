// The web remote reads whatever the desk's state route and event stream deliver. Whatever arrives:
// a refused text leaves the store as it was; an accepted one is what the store holds after the
// merge, and merging the same text again writes nothing. The page's reader, which reads a
// document against the one before it, gives what a whole read gives: the input is one document,
// or two separated by a NUL byte, the second read after the first.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web_remote/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);

    web_remote::SnapshotReader reader;
    if (split != std::string_view::npos) (void)reader.parse(input.substr(0, split));
    const auto parsed = web_remote::parse_snapshot(text);
    const auto read = reader.parse(text);
    if (parsed.has_value() != read.has_value()) __builtin_trap();
    if (parsed ? *parsed != *read : parsed.error() != read.error()) __builtin_trap();

    web_remote::SnapshotStore store;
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
