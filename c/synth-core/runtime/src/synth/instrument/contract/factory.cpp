/*
 * Turns an instrument spec into an instrument with a cleaned sample rate and a resolved voice
 * count. build_with_limits picks the concrete class by kind and wraps it in a
 * SustainHoldInstrument, the piano excepted. build takes the same path without a budget, and
 * modular_of looks back through the wrapper to find a modular instrument.
 */
#include "orrin/synth/instrument/contract/factory.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/instrument/sustain/sustain_hold.hpp"
#include "orrin/synth/instruments/guitar/guitar_string.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"
#include "orrin/synth/instruments/models/additive.hpp"
#include "orrin/synth/instruments/models/fm.hpp"
#include "orrin/synth/instruments/models/pluck.hpp"
#include "orrin/synth/instruments/models/sampler.hpp"
#include "orrin/synth/instruments/models/subtractive.hpp"
#include "orrin/synth/instruments/piano/instrument.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"

namespace orrin::synth {
namespace instrument_factory {

// The play mode is read from the modular program; for other kinds `polyphonic` is false and the
// answer rests on the kind and the requested count.
std::uint64_t voice_count(const InstrumentSpec& spec) noexcept {
    const auto* modular = std::get_if<ModularInstrumentSpec>(&spec.settings);
    const bool polyphonic = modular != nullptr && modular->program->document.play_mode.is_polyphonic();
    return instrument_voice_count(spec.kind(), spec.voices, polyphonic);
}

// NaN and infinities become 48000. Other rates are clamped, then rounded to a whole number: 5000
// gives 8000 and 44100.4 gives 44100.
float clean_rate(float sample_rate) noexcept {
    if (!std::isfinite(sample_rate)) return 48000.0f;
    return std::round(std::clamp(sample_rate, 8000.0f, 384000.0f));
}

// A null budget means no limit. `prepare_staged` matters only together with a budget, as the other
// paths do not read it.
Result<std::unique_ptr<Instrument>, SynthesisStorageError> build_with_limits(const InstrumentSpec& spec,
                                                                             const dsp::SynthesisBudget* budget,
                                                                             bool prepare_staged, float sample_rate) {
    // Refused before anything is built: a budget can be applied to modular instruments only.
    if (budget != nullptr && spec.kind() != InstrumentKind::Modular) {
        return std::unexpected(SynthesisStorageError(SynthesisStorageError::Admission::NoInstrumentLayout));
    }
    const float rate = clean_rate(sample_rate);
    const auto voices = static_cast<std::size_t>(voice_count(spec));
    std::unique_ptr<Instrument> inner;
    switch (spec.kind()) {
        case InstrumentKind::Modular: {
            auto program = std::get<ModularInstrumentSpec>(spec.settings).program.share();
            // Without a budget the modular build yields the instrument directly; the budgeted one
            // below can fail, and its error is returned to the caller.
            if (budget == nullptr) {
                inner = ModularInstrument::build(std::move(program), voices, rate);
                break;
            }
            ORRIN_ASSIGN_OR_RETURN(auto modular,
                                   ModularInstrument::build(std::move(program), voices, *budget, prepare_staged, rate));
            inner = std::move(modular);
            break;
        }
        case InstrumentKind::Subtractive:
            inner = std::make_unique<SubtractiveInstrument>(std::get<SubtractiveConfig>(spec.settings), voices, rate);
            break;
        case InstrumentKind::Additive:
            inner = std::make_unique<AdditiveInstrument>(std::get<AdditiveConfig>(spec.settings), voices, rate);
            break;
        case InstrumentKind::Fm:
            inner = std::make_unique<FmInstrument>(std::get<FmConfig>(spec.settings), voices, rate);
            break;
        case InstrumentKind::Pluck:
            inner = std::make_unique<PluckInstrument>(std::get<PluckConfig>(spec.settings), voices, rate);
            break;
        case InstrumentKind::Guitar:
            inner = std::make_unique<GuitarInstrument>(std::get<GuitarConfig>(spec.settings), voices, rate);
            break;
        case InstrumentKind::Sampler: {
            const auto& s = std::get<SamplerInstrumentSpec>(spec.settings);
            inner = std::make_unique<SamplerInstrument>(s.config, s.sample.share(), voices, rate);
            break;
        }
        case InstrumentKind::Piano: {
            // The piano keeps its own pedal, so it goes unwrapped.
            const auto& p = std::get<PianoInstrumentSpec>(spec.settings);
            std::optional<PianoBankHandle> bank;
            // The spec is const and keeps its own handle, so the piano gets a shared one; without
            // a bank it gets an empty optional.
            if (p.bank) bank = p.bank->share();
            return PianoInstrument::create(voices, std::move(bank), p.config, rate);
        }
        // The one kind that ignores `voices`: it models a single string.
        case InstrumentKind::GuitarString:
            inner = std::make_unique<GuitarStringInstrument>(std::get<GuitarStringConfig>(spec.settings), rate);
            break;
    }
    return std::make_unique<SustainHoldInstrument>(std::move(inner));
}

// Peels off one sustain wrapper at most. The result points into `instrument`, so it lives no
// longer than that, and is null when the instrument is not modular.
const ModularInstrument* modular_of(const Instrument& instrument) noexcept {
    const Instrument* inner = &instrument;
    if (const auto* held = dynamic_cast<const SustainHoldInstrument*>(inner)) inner = &held->inner();
    return dynamic_cast<const ModularInstrument*>(inner);
}

std::unique_ptr<Instrument> build(const InstrumentSpec& spec, float sample_rate) {
    auto instrument = build_with_limits(spec, nullptr, false, sample_rate);
    // With a null budget neither error return in build_with_limits can be reached, so a missing
    // value here is a defect rather than a condition to report.
    check(instrument.has_value(), "ordinary instrument construction has no resource limit");
    return std::move(*instrument);
}

}  // namespace instrument_factory
}  // namespace orrin::synth
