// The one place that turns an instrument description into an instrument. Scenes,
// hosts and replacements hand any settings, voice count and rate: every one
// gives a working instrument, and only the budgeted path refuses.
#pragma once

#include <cstdint>
#include <memory>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth {

class ModularInstrument;

namespace instrument_factory {

// The voices the factory builds: the kind's default for 0, at most 64; a
// guitar string and a monophonic patch have one.
std::uint64_t voice_count(const InstrumentSpec& spec) noexcept;

// Not finite gives 48000; otherwise clamped to 8000..=384000 and rounded,
// halves away from zero.
float clean_rate(float sample_rate) noexcept;

// With a budget only a modular instrument is admitted; every kind but the
// piano comes back inside the sustain-hold wrapper. The description is left intact:
// shared payloads gain one more holder.
Result<std::unique_ptr<Instrument>, SynthesisStorageError> build_with_limits(const InstrumentSpec& spec,
                                                                             const dsp::SynthesisBudget* budget,
                                                                             bool prepare_staged, float sample_rate);

// The same without a budget; it cannot refuse.
std::unique_ptr<Instrument> build(const InstrumentSpec& spec, float sample_rate);

// The modular instrument a factory-built instrument is, through its
// sustain-hold wrapper; none for every other kind.
const ModularInstrument* modular_of(const Instrument& instrument) noexcept;
const ModularInstrument* modular_of(const Instrument&& instrument) = delete;

}  // namespace instrument_factory

}  // namespace orrin::synth
