// The preview replayer: a short performance project rendered offline, on the
// caller's thread with an engine of its own, into interleaved stereo.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::service {

struct PreviewPcm {
    std::vector<float> samples;  // left, right, frame by frame
    std::uint32_t sample_rate = 0;
};

inline constexpr std::string_view kPreviewTooLong = "preview replay exceeds its four-second limit";

// At most four seconds at the project's rate, rendered in blocks of 13, 511,
// 1 and 1024 frames in turn, so that every block length path is used.
Result<PreviewPcm, BoxedError> replay_preview(const synth::PerformanceProject& project,
                                              const synth::ReplayServices& services = {});

}  // namespace orrin::service
