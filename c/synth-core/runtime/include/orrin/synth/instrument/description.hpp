// An instrument as a scene or project holds it before it is built: its kind,
// the kind's settings and its voice count. Sample-playing kinds hold their
// audio by shared reference, and a modular instrument its compiled program,
// so copies of one description share them.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "orrin/synth/instrument/voice_count.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pluck_config.hpp"
#include "orrin/synth/instruments/piano/bank.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/sample/data.hpp"

namespace orrin::synth {

struct ModularInstrumentSpec {
    compile::CompiledPatchHandle program;
    // The same program, not merely an equal one.
    friend bool operator==(const ModularInstrumentSpec& a, const ModularInstrumentSpec& b) noexcept {
        return a.program.same_block(b.program);
    }
};

struct SamplerInstrumentSpec {
    SamplerConfig config;
    SampleDataHandle sample;
    friend bool operator==(const SamplerInstrumentSpec& a, const SamplerInstrumentSpec& b) noexcept {
        return a.config == b.config && a.sample.same_block(b.sample);
    }
};

// Without a bank the piano is fully synthesised.
struct PianoInstrumentSpec {
    PianoConfig config;
    std::optional<PianoBankHandle> bank;
    friend bool operator==(const PianoInstrumentSpec& a, const PianoInstrumentSpec& b) noexcept {
        return a.config == b.config && a.bank.has_value() == b.bank.has_value() &&
               (!a.bank || a.bank->same_block(*b.bank));
    }
};

// The alternative's index is the InstrumentKind.
using InstrumentKindSpec = std::variant<ModularInstrumentSpec, SubtractiveConfig, AdditiveConfig, FmConfig, PluckConfig,
                                        GuitarConfig, SamplerInstrumentSpec, PianoInstrumentSpec, GuitarStringConfig>;

struct InstrumentSpec {
    InstrumentKindSpec settings;
    // As stored; the range 1..=64 is checked where the instrument is built.
    std::uint64_t voices = 16;

    InstrumentKind kind() const noexcept { return static_cast<InstrumentKind>(settings.index()); }
    friend bool operator==(const InstrumentSpec&, const InstrumentSpec&) = default;
};

}  // namespace orrin::synth
