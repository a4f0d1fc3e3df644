// A host change of a channel control: store it, and when the channel's
// expression tuple differs from the one last sent, send the new tuple to every
// held note of the channel. The per-channel caches decide what reaches the
// engine; they sit beside the held notes, whose table the block render owns.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth_host/channel/identities/controls.hpp"

namespace orrin::synth_host {

class Damper;

// What the channel operations read of one held note.
struct HeldNoteSlot {
    static constexpr std::uint8_t kHeld = 0;       // held, not sustained
    static constexpr std::uint8_t kSustained = 1;  // released while the pedal was down
    static constexpr std::uint8_t kVacant = 2;

    synth::NoteId identity = 0;
    std::uint8_t channel = 0;
    std::uint8_t sustain = kVacant;

    bool occupied() const noexcept { return sustain != kVacant; }
    friend constexpr bool operator==(const HeldNoteSlot&, const HeldNoteSlot&) = default;
};

// Per channel: the expression tuple last sent and whether the pedal is down.
struct ChannelNoteCache {
    std::array<ChannelExpression, kChannelCount> expression{};
    std::array<bool, kChannelCount> pedal_down{};

    // From the stored controls and pedals, sending nothing (a host-input
    // reset, a new session).
    void reset(const ChannelControls& controls, const Damper& damper) noexcept;
    friend constexpr bool operator==(const ChannelNoteCache&, const ChannelNoteCache&) = default;
};

// The value the control value table records for a change.
struct ControlValue {
    float plain = 0.0f;
    double normalized = 0.0;
    friend constexpr bool operator==(const ControlValue&, const ControlValue&) = default;
};

using CommandSink = FunctionRef<void(const synth::EngineCommand& command)>;

// Stores v; on a new tuple caches it and pushes, for each occupied note of the
// channel in table order, a note command of kind 4 (its channel expression)
// on track 0. A refused v changes nothing and sends nothing.
Result<ControlValue, HostControlError> change_channel_control(ChannelControls& controls, ChannelNoteCache& cache,
                                                              std::span<const HeldNoteSlot> notes,
                                                              ChannelControlKind kind, std::uint8_t channel,
                                                              double normalized, CommandSink push);

}  // namespace orrin::synth_host
