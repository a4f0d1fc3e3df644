// The moment prefilter block of an instrument's node resources: the prefilter
// design in both of its planned slots and the wide-kernel flag that the
// moment sources' settings carry, prepared once and read by every voice's
// moment wavetables.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/phase_reconstruction/prefilter/filters/kernel.hpp"

namespace orrin::synth {

struct PreparedMomentPrefilter {
    std::array<PrefilterLaw, 2> slots;
    // Read once from the processor: non-zero when the vector interval kernels run.
    std::uint8_t wide_kernel = 0;

    static PreparedMomentPrefilter prepare();

    // The design the sources run (both slots hold the same one).
    const PrefilterLaw& law() const noexcept { return slots[0]; }
};

using MomentPrefilterHandle = dsp::SharedHandle<PreparedMomentPrefilter>;

}  // namespace orrin::synth
