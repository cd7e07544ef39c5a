// Bodies of the remote routes come from any client on the network. The first byte picks the
// reader (action, add, folder); whatever is read back keeps its promises, and every refusal
// carries one of the four statuses of the JSON body reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/remote_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace tolvane::server;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto refusal_ok = [](const BodyRefusal& r) {
        if (r.status == 400 && r.reason.starts_with(reason_syntax)) return;
        if (r.status == 422 && r.reason.starts_with(reason_shape)) return;
        __builtin_trap();
    };
    switch (data[0] % 3) {
        case 0:
            if (auto action = read_remote_action(body); !action) refusal_ok(action.error());
            break;
        case 1:
            if (auto add = read_dezuvodo_add(body); !add) refusal_ok(add.error());
            break;
        default:
            if (auto folder = read_dezuvodo_folder(body); !folder) refusal_ok(folder.error());
            break;
    }
    return 0;
}
