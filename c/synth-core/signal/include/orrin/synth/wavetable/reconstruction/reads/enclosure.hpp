// Enclosures of a reconstructed wavetable's value over whole ranges of phase,
// position and frequency at once, for panels bounded directly. Reads only
// prepared tables: no allocation, safe on the audio thread.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"

#include <cstddef>
#include <optional>

namespace orrin::synth {

// Gives the template its frame data: the storage's level tables and each
// frame's whole-cycle range as the fallback bound.
void attach_template_frames(MixtureTemplate& mixture_template, ReconstructionStorageHandle storage);

// Level `level` over the phase range [a, b] and the position range (0..1 over
// the frames), blending adjacent frames linearly. Absent when the level has no
// frame. A level outside the template or its frame data stops the process.
std::optional<dsp::RoundedInterval> read_level_enclosure(const MixtureGeometry& geometry, std::size_t level,
                                                         dsp::RoundedInterval phase,
                                                         dsp::RoundedInterval position) noexcept;

// The levels that can serve the frequency range (either sign), blended across
// each level's band towards the next poorer level. Absent for a non-finite
// range end, a rate that is not positive and finite, or an unbounded result.
std::optional<dsp::RoundedInterval> read_template_enclosure(const MixtureGeometry& geometry, dsp::RoundedInterval phase,
                                                            dsp::RoundedInterval position,
                                                            dsp::RoundedInterval frequency, double rate) noexcept;

}  // namespace orrin::synth
