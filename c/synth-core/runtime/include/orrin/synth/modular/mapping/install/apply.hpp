// A mapping continuation prepared for one running modular instrument: the
// compiler's value changes between two programs of the same topology plus
// what the instrument needs to switch in place (per-voice records, the
// credits of both storage sides and the claims that carry them). It is built
// off the audio thread; slot 8 installs it without allocating, exchanging
// programs and bindings by reference, and what it takes back (the old
// program and bindings, the retired credit) stays here for its producer to
// release off the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"
#include "orrin/synth/modular/mapping/install/runtime.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"

namespace orrin::synth {

class ModularInstrument;

// The instrument's side (0 live, 1 cold twin).
inline constexpr std::size_t kMappingSides = 2;

// The install is the continuation's one writer and runs on the render thread
// while the replacement group holds it by const reference: what it changes
// (the consumed flag, exchanged programs and bindings, credits) is mutable.
struct PreparedMappingContinuation {
    explicit PreparedMappingContinuation(MappingContinuation continuation) : plan(std::move(continuation)) {}

    MappingContinuation plan;  // source, target, authored updates, controls
    mutable bool consumed = false;
    // One program per side (the new program when prepared; the old one after
    // install) and the voice count of each side.
    mutable std::array<std::optional<compile::CompiledPatchHandle>, kMappingSides> side_programs{};
    std::array<std::uint64_t, kMappingSides> side_voices{};
    // The nodes whose modulation changes hands, and per voice (the live
    // side's voices, then the twin side's) the overlays for the new program
    // and the input bindings derived from its cable terms. After install they
    // hold what the voices gave back.
    std::vector<std::size_t> nodes;
    mutable std::vector<MappingOverlaySet> records;
    mutable std::vector<std::shared_ptr<const GraphBindings>> bindings;
    bool with_twin = false;
    float sample_rate = 48000.0f;
    // What one side's old storage gives back and its new storage needs.
    dsp::StorageSize retiring;
    dsp::StorageSize incoming;
    std::optional<dsp::SynthesisBudget> budget;
    mutable std::optional<dsp::SynthesisReservation> mapping_claim;
    mutable std::optional<dsp::SynthesisReservation> retired_claim;
    mutable std::optional<dsp::SynthesisReservation> staged_retired_claim;

    std::size_t sides() const noexcept { return with_twin ? 2 : 1; }
};

// Records for a modular instrument that runs `plan.source` with `voices`
// voices (as asked of the factory) at `sample_rate`, for both sides when it
// keeps a cold twin, with the storage one side gives back; no credits or
// claims. The source program's storage plan gives the instrument's shape, so
// the running instrument, which belongs to the audio thread, is never read.
// A plan the program cannot take is refused. Allocates.
Result<PreparedMappingContinuation, SynthesisStorageError> prepare_mapping_continuation(MappingContinuation plan,
                                                                                        std::uint64_t voices,
                                                                                        float sample_rate,
                                                                                        bool with_twin);

}  // namespace orrin::synth
