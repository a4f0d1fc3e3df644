// Small view functions of the tool windows: which tempo points get a handle.
#pragma once

#include <cstddef>
#include <optional>

namespace orrin::vale::views {

// max(⌈count ÷ 1024⌉, 1): at most about 1024 handles.
std::size_t tempo_handle_step(std::size_t count) noexcept;
// Point i gets a handle when it is a multiple of the step, the current point
// or the last.
bool tempo_handle_filter(std::size_t step, std::optional<std::size_t> current, std::size_t count,
                         std::size_t i) noexcept;

}  // namespace orrin::vale::views
