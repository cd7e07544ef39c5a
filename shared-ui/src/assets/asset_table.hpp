#pragma once
// The generated table behind assets.hpp (made by shared-ui/cmake/assets.cmake).
#include <cstddef>

#include "assets/assets.hpp"

namespace shared_ui::embedded {

extern const Asset asset_table[];  // sorted by source path
extern const std::size_t asset_count;

}  // namespace shared_ui::embedded
