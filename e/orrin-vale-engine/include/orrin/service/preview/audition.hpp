// The audition: a fixed four-second phrase played offline through a sound,
// for the library's previews and for deterministic acceptance renders. It
// gives the stereo samples and a performance project that replays the same
// phrase.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::service {

inline constexpr std::uint64_t kAuditionBlockFrames = 511;
inline constexpr std::uint64_t kAuditionSeconds = 4;
inline constexpr std::uint64_t kAuditionScheduleCapacity = 32;
inline constexpr std::size_t kAuditionCommands = 13;

struct Audition {
    synth::PerformanceProject project;
    // Interleaved left, right; 4 × rate frames.
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
};

// The phrase's note starts and ends, then the all-sound-off, in frame order
// (equal frames keep the phrase's order).
std::array<synth::TimedCommand, kAuditionCommands> audition_commands(std::uint32_t sample_rate);

// Every failure carries the failing step's own text; nothing partial is kept.
Result<Audition, BoxedError> render_audition(const sound_design::SoundDocument& sound, std::uint32_t sample_rate);
// The audition of a bare patch with the pass-through output effects.
Result<Audition, BoxedError> render_audition_checked(const sound_design::CompiledPatchHandle& patch,
                                                     std::uint32_t sample_rate);

}  // namespace orrin::service
