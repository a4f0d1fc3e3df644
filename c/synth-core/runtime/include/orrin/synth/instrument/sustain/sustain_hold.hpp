// Gives the sustain pedal to an instrument that does not implement it: note
// offs that arrive while the pedal is down are remembered and delivered when
// it goes up. Transparent for an inner instrument that handles the pedal.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "orrin/synth/instrument/contract/forwarding.hpp"

namespace orrin::synth {

class SustainHoldInstrument final : public ForwardingInstrument {
public:
    static constexpr std::size_t kPendingOffs = 64;

    explicit SustainHoldInstrument(std::unique_ptr<Instrument> inner);

    Instrument& inner() noexcept { return *inner_; }
    const Instrument& inner() const noexcept { return *inner_; }

    bool handle_note_event(const IdentifiedEvent& event) override;
    void note_on(std::uint8_t key, float detune_cents, float velocity) override;
    void note_off(std::uint8_t key) override;
    void sustain_pedal(bool down) override;
    bool handles_sustain() const override { return inner_handles_sustain_; }
    void all_notes_off() override;
    void all_sound_off() override;
    void reset() override;

private:
    bool hold_off(NoteId id);
    void forget_all() noexcept;

    std::array<std::optional<NoteId>, kPendingOffs> pending_offs_{};
    std::array<bool, 128> held_keys_{};
    std::unique_ptr<Instrument> inner_;
    bool inner_handles_sustain_ = false;
    bool pedal_down_ = false;
};

}  // namespace orrin::synth
