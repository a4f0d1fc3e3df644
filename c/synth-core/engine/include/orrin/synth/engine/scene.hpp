// A scene: the cold state an engine is built from. The description holds the
// tracks with their instruments and notes; the engine configuration says how
// the engine is built around them. Both are plain values: their checks are
// the engine's (from_scene.hpp) and their byte form the scene document's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/sequence.hpp"
#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/mpe/config.hpp"
#include "orrin/synth/replacement/policy.hpp"

namespace orrin::synth {

using ScheduledNote = SequenceNote;

inline constexpr std::size_t kMaxSceneTracks = 256;
inline constexpr std::uint64_t kMaxSceneNotes = 1'000'000;
inline constexpr std::size_t kMaxSceneMpeInputs = 16;
inline constexpr std::uint64_t kDefaultSceneVoiceLimit = 128;

struct SceneTrack {
    InstrumentSpec instrument;
    // Sorted by start frame; equal starts keep their order.
    std::optional<std::vector<ScheduledNote>> notes;
    float gain = 1.0f;
    friend bool operator==(const SceneTrack&, const SceneTrack&) = default;
};

struct SceneDescription {
    std::optional<LoopRegion> loop_region;
    // None: the engine's default clock.
    std::optional<MusicalTimeRecord> musical_time;
    std::vector<SceneTrack> tracks;
    std::uint64_t voice_limit = kDefaultSceneVoiceLimit;
    float master_gain = 1.0f;
    friend bool operator==(const SceneDescription&, const SceneDescription&) = default;
};

struct SceneEngineConfig {
    std::optional<ReplacementPolicy> replacement;
    // When present every track must be modular.
    std::optional<WorkBudget> work_budget;
    EffectsSetup effects;
    std::vector<MpeInputConfig> mpe_inputs;
    friend bool operator==(const SceneEngineConfig&, const SceneEngineConfig&) = default;
};

// The normal form of a note list as the scene reader keeps it: keys above 127
// become 127; a non-finite velocity 0, then clamped to 0..=1; a non-finite
// detune 0, then clamped to -1200..=1200; a length of 0 becomes 1; then a
// stable sort by start frame.
void normalise_scene_notes(std::vector<ScheduledNote>& notes);
// The largest start + length, saturating; 0 for no notes.
std::uint64_t scene_notes_end(std::span<const ScheduledNote> notes) noexcept;

}  // namespace orrin::synth
