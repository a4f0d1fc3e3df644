// An effects replacement prepared while a performance is recorded: the
// recording stores a snapshot of the setup, and the prepared value carries it
// to the render, which marks it applied when it installs the effects, so the
// saved take replays the same setup at the same point.
#pragma once

#include <memory>

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/recording/replacement_error.hpp"
#include "orrin/synth/recording/writer.hpp"

namespace orrin::synth {

// Control thread. A preparation refusal is Effects; a store refusal (another
// rate, capacity, identities, the source builder) drops the prepared value,
// releasing its storage, and is returned as the store gave it.
Result<std::unique_ptr<PreparedEffects>, ReplacementRecordingError> prepare_and_install(const EffectsHandoff& handle,
                                                                                        const EffectGraphs& graphs,
                                                                                        const EffectsSetup& setup,
                                                                                        RecordingWriter& recording);

// The render's view of a stored snapshot; it keeps the entry referenced.
RecordedReplacement recorded_replacement(const std::shared_ptr<ReplacementSnapshot>& entry);

}  // namespace orrin::synth
