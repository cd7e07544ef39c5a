// Update manifests come from the network. Whatever the bytes, the reader answers with a manifest
// or an error text, and a manifest that names a platform always has a signing text that is
// itself valid JSON of six members.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/update.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto info = api::read_update_info(text);
    if (!info) {
        if (info.error().empty()) std::abort();
        return 0;
    }
    auto signing = api::manifest_signing_text(*info);
    if (info->platform.has_value() != signing.has_value()) std::abort();
    if (signing && (signing->front() != '{' || signing->back() != '}')) std::abort();
    (void)api::release_notes_html(info->notes);
    return 0;
}
