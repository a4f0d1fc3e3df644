// The consistency check both ends run on a hosted observation snapshot, and
// the editor's history of one continuous observation stream.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"

namespace orrin::service::editor {

inline constexpr std::size_t kObservationHistoryPackets = 256;

// At least one tap and a voice slot of at most 63; none passes (the codec's rule).
inline Status<EditorSessionError> check_observation_selection(const std::optional<synth::ProbeRequest>& selection) {
    return validate_probe(selection);
}
// The status check, then the snapshot's limits, revisions, selections and
// every delivered packet. Nothing is stored here.
Status<EditorSessionError> check_hosted_observation(const synth_host::HostedObservationSnapshot& snapshot);

// The packets of one stream, oldest first: a ring of at most 256 with
// constant-time pushes that allocate nothing.
class ObservationHistory {
public:
    // A failure packet clears the history and is returned. A packet of the
    // newest one's stream and probe with a token not below it continues the
    // stream (the same token for a block not after the newest's is a repeat
    // and ignored); any other starts anew.
    Status<synth::ObservationError> push(const synth_host::ObservationPacket& packet);
    void clear() noexcept { size_ = 0; }
    std::size_t size() const noexcept { return size_; }
    // Packet `i` (below `size()`), oldest first, read in place.
    const synth_host::ObservationPacket& at(std::size_t i) const noexcept {
        return ring_[(head_ + i) % kObservationHistoryPackets];
    }
    std::vector<synth_host::ObservationPacket> packets() const;

private:
    const synth_host::ObservationPacket& newest() const noexcept {
        return ring_[(head_ + size_ - 1) % kObservationHistoryPackets];
    }

    std::array<synth_host::ObservationPacket, kObservationHistoryPackets> ring_{};
    std::size_t head_ = 0;  // the oldest packet
    std::size_t size_ = 0;
};

}  // namespace orrin::service::editor
