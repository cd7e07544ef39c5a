#pragma once
// The desk program a benchmark starts: this build's, or another one named in TOLVANE_BENCH_BINARY
// (an older build, to time a before figure beside an after one on the same machine and show).
#include <cstdlib>
#include <string>

namespace bench_support {

inline std::string desk_binary() {
    const char* other = std::getenv("TOLVANE_BENCH_BINARY");
    return other != nullptr && *other != '\0' ? other : TOLVANE_BINARY;
}

}  // namespace bench_support
