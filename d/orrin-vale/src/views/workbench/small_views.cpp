/*
 * Thins tempo handles to at most 1024 evenly spaced ones, plus the current and the last: 2500
 * handles give step 3.
 */
#include "orrin/vale/views/workbench/small_views.hpp"

#include <algorithm>

namespace orrin::vale::views {

std::size_t tempo_handle_step(std::size_t count) noexcept { return std::max<std::size_t>((count + 1023) / 1024, 1); }

bool tempo_handle_filter(std::size_t step, std::optional<std::size_t> current, std::size_t count,
                         std::size_t i) noexcept {
    return (step != 0 && i % step == 0) || current == i || i + 1 == count;
}

}  // namespace orrin::vale::views
