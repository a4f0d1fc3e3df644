// The degree-7 cardinal B-spline prefilter of the moment sources as an 8-tap
// filter over the eight Bernstein moments of each dense interval: integer
// numerators over 7! = 5040, and the law built from them once per compiled
// patch and shared read-only by every voice.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"

namespace orrin::synth {

inline constexpr std::int64_t kPrefilterDenominator = 5040;

// Row c: the tap at age c (0 the current dense interval); column j: the moment.
using PrefilterNumerators = std::array<std::array<std::int64_t, 8>, 8>;

// Computed from the B-spline's pieces; a broken invariant (a negative entry,
// a missing symmetry, a column not summing to 5040) stops the process.
PrefilterNumerators build_prefilter_numerators();

struct PrefilterLaw {
    std::array<std::array<double, 8>, 8> point{};                // numerator / 5040
    std::array<std::array<dsp::RoundedInterval, 8>, 8> bound{};  // outward quotient, exact [0, 0] for 0
    std::uint8_t wide = 0;                                       // the vector interval kernels run here

    static PrefilterLaw create();
};

using PrefilterLawHandle = dsp::SharedHandle<PrefilterLaw>;

// Reserves the law's block (one allocation) from `budget` and builds it; a
// refused reservation is returned unchanged.
std::expected<PrefilterLawHandle, dsp::SynthesisResourceError> build_prefilter_law(const dsp::SynthesisBudget& budget);

}  // namespace orrin::synth
