// The partial bank shared by the Additive and SpectralMorph nodes: one sine
// phase and one contour envelope per compiled partial, with the fundamental's
// pitch cache and an optional memo of contour coefficients that partials with
// equal settings share. Sized at construction; frames never allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/modular/nodes/contour/contour.hpp"
#include "orrin/synth/modular/nodes/pitch.hpp"

namespace orrin::synth {

// Rows per partial: ratio, signed level, phase offset, envelope amount, the
// nine contour settings, "reset envelope level on gate".
inline constexpr std::size_t kPartialRows = 14;
inline constexpr std::size_t kPartialEnvelopeRow = 4;
inline constexpr std::size_t kMaxPartials = 64;

// One entry per partial in each array, so lanes of partials read their
// phases side by side.
struct PartialBank {
    std::vector<double> phases;  // cycles, 0..1
    std::vector<ContourState> envelopes;
    PitchCache pitch_cache;
    std::optional<ContourCoefficientCache> shared_settings_cache;
    // The first `settled` envelopes were each idle or sustaining with their
    // gate at `settled_gate` after the last frame of partial_envelopes; every
    // other change to the envelopes sets it to 0.
    std::size_t settled = 0;
    bool settled_gate = false;
    // The last frame of partial_envelopes answered every envelope unstepped
    // and nothing has changed an envelope since.
    bool factors_held = false;

    // `rows` starts at the first partial's ratio and must hold count × 14
    // values ("compiled partial controls match storage layout" otherwise).
    static PartialBank create(std::size_t count, bool shared_cache, std::span<const float> rows, float rate);

    ContourCoefficientCache* cache() noexcept { return shared_settings_cache ? &*shared_settings_cache : nullptr; }
    // Phase of partial i = frac(ratio_i × start phase), in binary64.
    void set_phases(std::span<const float> rows, float start_phase) noexcept;
    // A voice's note start: every envelope restarts with its own settings.
    void note_start(std::span<const float> rows) noexcept;
    // Voice reset: every envelope idle at level 0, its gate low.
    void clear_envelopes() noexcept;
    // Checkpoint copy into a bank of the same shape; another shape stops the
    // process ("checkpoint construction shape").
    void copy_from(const PartialBank& other) noexcept;
};

// A frame's partial count: the whole partials the parameters hold from
// position `first`, at most the bank's.
std::size_t partial_count(const PartialBank& bank, std::span<const float> parameters, std::size_t first) noexcept;

// frac(x) in 0..1; a non-finite x gives 0.
double wrap_phase(double x) noexcept;

// The band-limit fade of a partial moving `g` cycles per sample: 1 up to
// 0.4, 0 from 0.45, a smoothstep between.
double partial_fade(double g) noexcept;

// One frame of partial i (its rows) moving `g` cycles per sample: the phase
// advances and the envelope steps with the `envelope_gate` input, silent or
// not. Answers the phase before the advance, the envelope factor for the
// partial's amount and the band-limit fade (0: silent this frame).
// The envelope half of a frame alone: steps partial i's envelope and answers
// its factor for the partial's amount.
float partial_envelope(PartialBank& bank, std::size_t i, std::span<const float> partial_rows,
                       bool settings_may_have_changed, float gate) noexcept;
// The same for partials 0..n-1 in order (`rows` from the first partial's),
// into factors[0..n). `factors_hold_last`: factors[0..n) are what the last
// call wrote and `rows` have kept their bits since, so a frame answering
// every envelope unstepped after another such frame leaves them as they are.
void partial_envelopes(PartialBank& bank, std::span<const float> rows, std::size_t n, bool settings_may_have_changed,
                       float gate, float* factors, bool factors_hold_last = false) noexcept;

struct PartialFrame {
    double phase = 0.0;
    float envelope = 1.0f;
    double fade = 1.0;
};
PartialFrame partial_frame(PartialBank& bank, std::size_t i, std::span<const float> partial_rows, double g,
                           bool settings_may_have_changed, float gate) noexcept;

}  // namespace orrin::synth
