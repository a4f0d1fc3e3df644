// The notes the host holds on the instrument: a fixed table of 1024 entries
// inside the session, searched linearly, with the per-channel expression
// caches and pedal flags beside it. Each host note event becomes zero or more
// identified-note commands on track 0; a command's kind is the identified
// event's alternative (0 start, 1 release, 2 note expression, 3 start with
// channel expression, 4 channel expression, 5 release into the channel's
// hold, 6 hold lifted). The block render rehearses a block's events on a copy
// of the table first, so a failing event leaves the real table and the engine
// untouched. Audio thread: nothing allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orrin/synth_host/automation/events.hpp"
#include "orrin/synth_host/channel/identities/changes.hpp"
#include "orrin/synth_host/sustain/damper/damper.hpp"

namespace orrin::synth_host {

inline constexpr std::size_t kHeldNoteCapacity = 1024;

struct HeldHostNotes {
    // Channel operations read identity, channel and sustain state here.
    std::array<HeldNoteSlot, kHeldNoteCapacity> slots{};
    // Tuning, pressure, modulation, timbre.
    std::array<std::array<float, 4>, kHeldNoteCapacity> expression{};
    std::array<std::int32_t, kHeldNoteCapacity> host_id{};
    std::array<std::uint8_t, kHeldNoteCapacity> key{};
    std::array<std::uint8_t, kHeldNoteCapacity> released{};
    ChannelNoteCache cache;
    std::uint64_t next_identity = 1;

    // A prepared session's table: all vacant, caches from the stored
    // controls and pedals, identities from 1.
    static HeldHostNotes prepared(const ChannelControls& controls, const Damper& damper) noexcept;
    // Empties the table and refreshes the caches; keeps the next identity.
    void reset(const ChannelControls& controls, const Damper& damper) noexcept;

    // The decisions of apply, without commands (on a copy of the table).
    Status<HostInputError> rehearse(const HostNoteEvent& event) noexcept;
    Status<HostInputError> apply(const HostNoteEvent& event, CommandSink push) noexcept;
    Status<HostInputError> start(std::int32_t note_id, std::uint8_t channel, std::uint8_t note_key, float tuning,
                                 float velocity, CommandSink push) noexcept;

    std::size_t occupied() const noexcept;
    friend bool operator==(const HeldHostNotes&, const HeldHostNotes&) = default;

private:
    void release(std::int32_t note_id, std::uint8_t channel, std::uint8_t note_key, CommandSink push) noexcept;
    void express(std::size_t entry, CommandSink push) noexcept;
};

// Copies `table` into `scratch` (the block render's working storage) and
// runs every event of the block through it in host order; the first failure,
// reading errors included, is returned. `table` is not touched.
Status<HostInputError> rehearse_block(const HeldHostNotes& table, const HostEventReader& input,
                                      HeldHostNotes& scratch) noexcept;

}  // namespace orrin::synth_host
