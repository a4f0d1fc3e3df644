// How authored voice settings are made acceptable before a running modular
// instrument takes them.
#pragma once

#include "orrin/synth/modular/patch/tuning.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

// The envelope times and sustain resolved through the Envelope node's rows at
// the rate (non-finite values take the row's default, others clamp); velocity
// amount (default 1) clamped to 0..=1 and gain (default 0.5) to 0..=4.
VoiceConfig accept_global_control_update(const VoiceConfig& voice, float sample_rate) noexcept;

// An update of the master tuning completed against the current controls: a
// non-finite transpose or fine tune keeps the current value, finite ones clamp
// to +/-96 and +/-1200; a non-finite override keeps the current override,
// a finite one clamps to 0.000001..=1000000; an absent override stays absent.
TuningControls merge_tuning_controls(const TuningControls& current, const TuningControls& update) noexcept;

}  // namespace orrin::synth
