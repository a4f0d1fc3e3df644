// The engine stream a prepared resource was admitted to. Resources record it
// where they are built; an engine running for a stream only plays material
// that carries its identity.
#pragma once

#include <cstdint>

namespace orrin::synth {

using StreamIdentity = std::uint64_t;

// Admitted to no stream.
inline constexpr StreamIdentity kNoStream = 0;

// Unadmitted material belongs to no stream, and no stream is 0.
constexpr bool admitted_to(StreamIdentity recorded, StreamIdentity stream) noexcept {
    return stream != kNoStream && recorded == stream;
}

}  // namespace orrin::synth
