// Pitch glides of a modular voice. A mono glide moves the pitch in semitones
// relative to 440 Hz; a wide pitch glides an offset in semitones from the
// frequency that sounded when the new note began, so a note arriving mid-glide
// continues smoothly. Steps never allocate.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "orrin/synth/modular/nodes/adapters/slew.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

// The slew law a glide runs: the glide's own rates when it is valid; rates 24
// and 36 for `off`. An invalid glide also replaces the settings by the
// fallback (off, legato, keep initial velocity, overlap only, last priority).
struct GlideLaw {
    MonoConfig settings;
    SlewState law;
    static GlideLaw create(const MonoConfig& settings, double rate) noexcept;
};

struct MonoGlide {
    MonoConfig settings;
    SlewState law;
    double target = 0.0;  // semitones relative to 440 Hz
    bool has_note = false;
    bool legato = false;

    static MonoGlide create(const MonoConfig& settings, double rate) noexcept;
    // Refuses a reference outside 1e-6..=1e6 Hz or a detune beyond ±96
    // semitones (either not finite) and changes nothing then.
    bool start(bool legato, double reference_hz, double detune_semitones) noexcept;
    // The pitch in semitones relative to 440 Hz.
    double step() noexcept;

private:
    bool jumps() const noexcept;
};

struct WideGlide {
    MonoConfig settings;
    SlewState law;
    double start_hz = 440.0;
    double current = 0.0;
    double target = 0.0;
    bool legato = false;
    bool has_note = false;
    bool settled = true;
};

struct WidePitch {
    double reference = 440.0;
    double offset = 0.0;
    double note = 69.0;
    std::uint64_t cache_reference = ~std::uint64_t{0};
    std::uint64_t cache_offset = ~std::uint64_t{0};
    double cache_hz = 0.0;
    std::optional<WideGlide> glide;

    // A glide only for a monophonic play mode.
    static WidePitch create(const PlayMode& play_mode, double rate) noexcept;
    // Replaces a bad reference by 440 Hz and clamps the detune to ±96
    // (0 when not finite). Gives the note: key + detune.
    double start(std::uint8_t key, bool legato, double reference_hz, double detune_semitones) noexcept;
    // The sounding frequency with two further offsets in semitones; computed
    // again only when its inputs change bit for bit.
    double frequency(double a, double b) noexcept;
};

// Checkpoint copy into a pitch of the same shape: the scalar fields and, when
// both carry one, the glide. A glide on one side only is a broken invariant.
void pitch_delivery_copy(WidePitch& to, const WidePitch& from) noexcept;

}  // namespace orrin::synth
