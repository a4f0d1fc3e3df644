#include "orrin/sync/channel/spsc/ring.hpp"

#include <bit>

namespace orrin::sync {

std::uint64_t ring_capacity_for(std::uint64_t requested) noexcept {
    if (requested < 3) return 2;
    return std::bit_ceil(requested);
}

}  // namespace orrin::sync
