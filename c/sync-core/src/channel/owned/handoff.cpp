/*
 * Sizes a ring of pointers: requests below 5 give 4, and 5 gives 8.
 */
#include "orrin/sync/channel/owned/handoff.hpp"

namespace orrin::sync {

std::expected<std::uint64_t, RingError> handoff_return_capacity(std::uint64_t requested) noexcept {
    return ring_capacity_for(requested < 5 ? 4 : requested, sizeof(void*));
}

}  // namespace orrin::sync
