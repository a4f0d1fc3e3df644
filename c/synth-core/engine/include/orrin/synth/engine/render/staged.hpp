// The staged frame step: one frame of one instrument's staged render, added
// to the running statistics of a staged block. The engine steps every staged
// instrument this way, frame by frame, and stops at the first report.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/replacement/outcome.hpp"

namespace orrin::synth {

// Nothing, totals unchanged, for an instrument without staged storage.
// Otherwise renders one frame and adds its statistics; returns its report,
// or the saturation report (code 17) once the totals have saturated.
std::optional<StagedReport> staged_frame_step(Instrument& instrument, StagedStatistics& totals) noexcept;

// How far a staged block may render: the frames before the first frame that
// reported (all of them when none did), and that report.
struct StagedProbe {
    std::uint64_t frames = 0;
    std::optional<StagedObservation> observation;  // frame: within the sub-block
    // The probe's request was answered during this sub-block (its frame is
    // within the sub-block).
    bool probed = false;
};

}  // namespace orrin::synth
