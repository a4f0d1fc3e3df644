#include "orrin/dsp/enclosure/interval.hpp"

#include "orrin/base/assert.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace orrin::dsp {

// The packed kernels read lane rows as interleaved lower/upper doubles.
static_assert(sizeof(RoundedInterval) == 2 * sizeof(double));
static_assert(std::is_trivially_copyable_v<RoundedInterval>);
static_assert(std::is_standard_layout_v<RoundedInterval>);

namespace detail {
void stop_invalid_interval(std::string_view what, double lower, double upper) noexcept {
    orrin::stop(fmt::format("invalid interval {}: [{}, {}]", what, lower, upper));
}
}  // namespace detail

}  // namespace orrin::dsp
