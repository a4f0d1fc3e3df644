// The hosted observation check and the packet history.
#include "orrin/service/editor/session/asynchronous/observation.hpp"

#include <bit>
#include <cmath>
#include <variant>

namespace orrin::service::editor {

namespace {

using synth::ProbeRow;
using synth_host::Bits32;
using synth_host::Bits64;
using synth_host::PreciseBits;

EditorSessionError observation_status_error(synth_host::StatusRecordError error) {
    return EditorSessionError::host(synth_host::HostStateError::fixed(synth_host::message(error)));
}

// Checks the value in the precision it was stored in, since the raw bits mean a float in one case
// and a double in the other. Infinities and NaN fail.
bool finite_bits(const PreciseBits& bits) {
    if (const auto* b32 = std::get_if<Bits32>(&bits)) return std::isfinite(std::bit_cast<float>(b32->bits));
    return std::isfinite(std::bit_cast<double>(std::get<Bits64>(bits).bits));
}

// Tests a probe sample against the request it claims to answer: the voice fields must be in range,
// and the values in each row must fit what that row asked for.
bool sample_consistent(const synth_host::ProbeSnapshot& sample, const synth::ProbeRequest& probe) {
    if (sample.voice.slot > 63 || sample.voice.pitch > 127 || sample.activation == 0) return false;
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        const ProbeRow::Kind tap = probe.rows[i].kind;
        const auto& value = sample.values[i];
        // A value must be present exactly when the row is in use, so both a missing answer and an
        // unrequested one fail.
        if (value.has_value() != (tap != ProbeRow::Kind::Empty)) return false;
        if (!value) continue;
        const double current = std::bit_cast<double>(value->current);
        if (!std::isfinite(current)) return false;
        if (value->base && !finite_bits(*value->base)) return false;
        if (value->target && !finite_bits(*value->target)) return false;
        // Base and target must share one precision: a 32-bit base with a 64-bit target is refused.
        if (value->base && value->target && value->base->index() != value->target->index()) return false;
        if (value->processor_snapshot && !std::isfinite(std::bit_cast<float>(*value->processor_snapshot))) return false;
        // A node output has only a current value, whereas a parameter row must carry both base and
        // target.
        if (tap == ProbeRow::Kind::NodeOutput && (value->base || value->target || value->processor_snapshot))
            return false;
        if (tap == ProbeRow::Kind::Parameter && !(value->base && value->target)) return false;
        // A value marked as 32-bit must survive a round trip through float. 0.5 does; the double
        // nearest 0.1 does not, because the float nearest 0.1 widens to a different double.
        if (value->precision == synth_host::ProbePrecision::Binary32 &&
            static_cast<double>(static_cast<float>(current)) != current)
            return false;
    }
    return true;
}

// Both ends are allowed, and NaN fails because its comparisons are false.
bool within_rate(double hz) { return hz >= 8000.0 && hz <= 384000.0; }

}  // namespace

// Checks a snapshot from the outside in: its status, its own counters and rates, then the packets
// against those. Later steps rely on earlier ones, above all on the count being within bounds
// before packets are indexed.
Status<EditorSessionError> check_hosted_observation(const synth_host::HostedObservationSnapshot& snapshot) {
    auto status = snapshot.status.status();
    ORRIN_TRY_WITH(status, observation_status_error);
    const auto refused = std::unexpected(EditorSessionError::message(kInvalidHostedObservationSnapshot));
    if (snapshot.count > synth_host::kObservationPackets) return refused;
    if (snapshot.applied_token > snapshot.token || !within_rate(snapshot.source_rate)) return refused;
    if (snapshot.host_rate_bits64) {
        const double host = std::bit_cast<double>(*snapshot.host_rate_bits64);
        if (!std::isfinite(host) || !within_rate(host)) return refused;
    }
    const auto& latest = snapshot.latest_admitted;
    // The stream must belong to the owner of the latest admitted session and may lag behind it,
    // but not run ahead.
    if (!(latest == status->latest_admitted) || snapshot.stream.owner != latest.owner ||
        snapshot.stream.number > latest.number)
        return refused;
    ORRIN_TRY(check_observation_selection(snapshot.selection));
    for (std::size_t i = 0; i < snapshot.count; ++i)
        ORRIN_TRY(check_observation_selection(snapshot.packets[i].selection.probe));
    for (std::size_t i = 0; i < snapshot.count; ++i) {
        const auto& packet = snapshot.packets[i];
        // Packets may come from sessions between the stream's and the latest admitted one. With
        // stream 5 and latest 7, sessions 5 to 7 pass, while 4 and 8 are refused.
        if (!packet.tag || packet.tag->session.owner != latest.owner ||
            packet.tag->session.number < snapshot.stream.number || packet.tag->session.number > latest.number)
            return refused;
        if (packet.sample_rate_hz != snapshot.source_rate || packet.token == 0 || packet.token > snapshot.token)
            return refused;
        // A packet with the current token must carry the current selection, so it is refused if
        // nothing is selected. Packets with older tokens may still show an earlier selection.
        if (packet.token == snapshot.token && !(snapshot.selection && packet.selection.probe == *snapshot.selection))
            return refused;
        if (const auto* sample = std::get_if<synth_host::ProbeSnapshot>(&packet.result);
            sample && !sample_consistent(*sample, packet.selection.probe))
            return refused;
    }
    return {};
}

// Keeps a run of packets that belong together in a ring. A packet with another tag or probe, or
// with a lower token, starts a new run. A failure packet empties the history and is returned as
// the error.
Status<synth::ObservationError> ObservationHistory::push(const synth_host::ObservationPacket& packet) {
    if (const auto* failure = std::get_if<synth::ObservationError>(&packet.result)) {
        clear();
        return std::unexpected(*failure);
    }
    if (size_ > 0) {
        const auto& last = newest();
        const bool continues =
            packet.tag == last.tag && packet.selection.probe == last.selection.probe && packet.token >= last.token;
        if (continues) {
            // The packets of one selection share its token: a repeat is one
            // whose block is not after the newest's.
            if (packet.token == last.token && packet.frame <= last.frame) return {};
            // When full, the oldest packet gives way. With room for 4, head 1 and size 4, head
            // becomes 2 and size 3, so the new packet lands in slot (2 + 3) % 4 = 1, the one just
            // freed.
            if (size_ == kObservationHistoryPackets) {
                head_ = (head_ + 1) % kObservationHistoryPackets;
                --size_;
            }
            ring_[(head_ + size_) % kObservationHistoryPackets] = packet;
            ++size_;
            return {};
        }
    }
    // Resetting head and size is enough to drop the old run, since slots outside that range are
    // not read.
    head_ = 0;
    size_ = 1;
    ring_[0] = packet;
    return {};
}

// Copies the run out oldest first, undoing the wrap of the ring.
std::vector<synth_host::ObservationPacket> ObservationHistory::packets() const {
    std::vector<synth_host::ObservationPacket> out;
    out.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) out.push_back(ring_[(head_ + i) % kObservationHistoryPackets]);
    return out;
}

}  // namespace orrin::service::editor
