/*
 * Formats the offending values and passes the message to stop, for a shared block's layout
 * mismatch or its reference count overflow.
 */
#include "orrin/dsp/memory/shared.hpp"

#include <fmt/format.h>

namespace orrin::dsp::detail {

void stop_wrong_shared_layout(StorageSize given, StorageSize expected) noexcept {
    stop(fmt::format("shared backing must consume its exact reserved layout\n  left: {}\n right: {}", debug(given),
                     debug(expected)));
}

void stop_shared_count_overflow(std::uint64_t count) noexcept {
    stop(fmt::format("shared strong-reference count overflow: {}", count));
}

}  // namespace orrin::dsp::detail
