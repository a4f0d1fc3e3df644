/*
 * Turns a scene description and its settings into a ready engine. Validation comes first and
 * builds nothing; then the effects are tried out, the description becomes an engine spec, and the
 * engine passes through MIDI inputs, work budget, track replacement and effects in turn. The first
 * failure ends the build and is converted to the one output error type. Track positions in the
 * scene carry over to the spec, so checks and settings that name a track by index mean the same
 * track throughout.
 */
#include "orrin/synth/engine/from_scene.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/tempo/error.hpp"

namespace orrin::synth {
namespace {

constexpr float kMaxLatencyReservation = 65536.0f;
constexpr std::uint64_t kMaxTailCapacity = 64;

bool is_modular(const SceneTrack& track) noexcept { return track.instrument.kind() == InstrumentKind::Modular; }

// The engine's construction refusals are storage refusals; anything else it
// raises is an MPE layout error.
OutputRenderError build_refusal(const InstrumentBuildError& error) {
    if (error.storage() != nullptr) return OutputRenderError(*error.storage());
    return OutputRenderError(error);
}

// Pushes one track spec per scene track in scene order, so indices stay aligned. The clock keeps
// its default start without a loop region, and a track without notes keeps its default sequence.
EngineSpec engine_spec(const SceneDescription& description, const SceneInstrumentFactory& factory) {
    EngineSpec spec;
    if (description.loop_region) {
        spec.musical_clock = {MusicalClockStart::Kind::Loop, description.loop_region, 0};
    }
    spec.initial_tempo = description.musical_time;
    spec.voice_limit = description.voice_limit;
    spec.master_gain = description.master_gain;
    spec.tracks.reserve(description.tracks.size());
    for (const SceneTrack& track : description.tracks) {
        TrackSpec t;
        t.instrument = factory(track.instrument);
        t.gain = track.gain;
        if (track.notes) t.sequence = NoteSequence{*track.notes, scene_notes_end(*track.notes)};
        spec.tracks.push_back(std::move(t));
    }
    return spec;
}

// A budget's refusal is a storage refusal; the rest are the effects' own.
OutputRenderError effects_refusal(const EffectGraphError& error) {
    if (error.kind() == EffectGraphError::Kind::Storage) {
        // A storage error that carries no resource falls through and is reported as an effects
        // error.
        if (const auto* resource = error.resource()) return OutputRenderError(SynthesisStorageError(*resource));
    }
    return OutputRenderError(error);
}

}  // namespace

// Instruments that are not modular count as zero latency. For modular ones the document's quality
// picks the entry: index 1 gives 19 and index 2 gives 24.5. An index past the table gets the last
// and largest value, so the check against the ceiling leans towards refusing.
float scene_track_latency(const InstrumentSpec& spec) noexcept {
    const auto* modular = std::get_if<ModularInstrumentSpec>(&spec.settings);
    if (modular == nullptr) return 0.0f;
    constexpr std::array<float, 3> kBase = {0.0f, 19.0f, 24.5f};
    const auto quality = static_cast<std::size_t>(modular->program->document.quality);
    return quality < kBase.size() ? kBase[quality] : kBase.back();
}

Status<InstrumentBuildError> check_scene_midi_inputs(std::span<const MpeInputConfig> entries,
                                                     const SceneDescription& description) {
    const auto& tracks = description.tracks;
    // The bounds test comes first, so an entry naming a track beyond the scene counts as
    // unsupported instead of indexing past the vector.
    return check_midi_inputs(entries,
                             [&](std::uint8_t track) { return track < tracks.size() && is_modular(tracks[track]); });
}

// Returns the first failure in a fixed order: musical time, effects, MIDI inputs, work budget,
// replacement policy. Callers can use it alone, as it changes nothing.
Status<OutputRenderError> validate_scene_engine_settings(const SceneEngineConfig& settings,
                                                         const SceneDescription& description,
                                                         const EffectGraphs* graphs) {
    if (const auto& time = description.musical_time) {
        // A position may be negative, as only its magnitude is bounded, and a missing position or
        // tempo is not checked at all.
        if (time->position &&
            !(std::isfinite(*time->position) && std::fabs(*time->position) <= kMaxQuarterNotePosition)) {
            return std::unexpected(OutputRenderError(MusicalTimeError::position_out_of_range()));
        }
        // Zero tempo is refused and kMaxTempoBpm itself is accepted; NaN fails the finite test.
        if (time->tempo && !(std::isfinite(*time->tempo) && *time->tempo > 0.0 && *time->tempo <= kMaxTempoBpm)) {
            return std::unexpected(OutputRenderError(MusicalTimeError::tempo_out_of_range()));
        }
    }
    const auto& tracks = description.tracks;
    // Without a library only the bus structure can be checked.
    ORRIN_TRY_WITH(graphs != nullptr ? graphs->validate_setup(settings.effects, tracks.size())
                                     : check_effect_buses(settings.effects, tracks.size()),
                   OutputRenderError);
    ORRIN_TRY_WITH(check_scene_midi_inputs(settings.mpe_inputs, description), OutputRenderError);
    // A work budget needs a modular instrument on every track; the first other track is the one
    // reported.
    if (settings.work_budget) {
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (!is_modular(tracks[t]))
                return std::unexpected(OutputRenderError(GraphBudgetError::unmodelled_track(t)));
        }
    }
    if (const auto& policy = settings.replacement) {
        const float ceiling = policy->latency_reservation;
        // Both ends are allowed: a ceiling of 0 or 65536 and a tail capacity of 1 or 64 pass.
        if (!(std::isfinite(ceiling) && ceiling >= 0.0f && ceiling <= kMaxLatencyReservation) ||
            policy->tail_capacity < 1 || policy->tail_capacity > kMaxTailCapacity) {
            return std::unexpected(OutputRenderError(ReplacementError::of(ReplacementError::Kind::InvalidPolicy)));
        }
        for (const SceneTrack& track : tracks) {
            const float latency = scene_track_latency(track.instrument);
            // Equal latency passes. With a ceiling of 19, a track at quality index 1 fits, while
            // one at index 2 needs 24.5 and is refused.
            if (latency > ceiling) {
                return std::unexpected(OutputRenderError(ReplacementError::latency_exceeded(latency, ceiling)));
            }
        }
    }
    return {};
}

Result<Engine, OutputRenderError> build_engine_from_scene(const SceneEngineConfig& settings,
                                                          const SceneDescription& description,
                                                          std::optional<dsp::ResourceLimits> limits, float rate,
                                                          const SceneInstrumentFactory& factory,
                                                          const EffectGraphs* graphs) {
    ORRIN_TRY(validate_scene_engine_settings(settings, description, graphs));
    // Validation without a library checks only the bus structure, so a well-formed setup with
    // buses gets this far and has to be refused here.
    if (graphs == nullptr && !settings.effects.buses.empty()) {
        return std::unexpected(
            OutputRenderError(EffectGraphError::invalid("an effects setup needs an effects library to build")));
    }
    if (graphs != nullptr) {
        // A trial build wanted only for its error: effects that cannot be built are refused before
        // the factory runs or an engine exists.
        ORRIN_TRY_WITH(build_effects_stage(*graphs, settings.effects, description.tracks.size(), engine_rate(rate)),
                       OutputRenderError);
    }
    std::optional<dsp::SynthesisBudget> budget;
    if (limits) budget.emplace(*limits);
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto built, Engine::build(engine_spec(description, factory), budget ? &*budget : nullptr, rate), build_refusal);
    auto engine = Engine::with_midi_inputs(std::move(built), settings.mpe_inputs);
    // Tests the result in place, so the steps below may dereference engine.
    ORRIN_TRY_WITH(engine, build_refusal);
    ORRIN_TRY_WITH(engine->set_work_budget(settings.work_budget), OutputRenderError);
    if (settings.replacement) {
        ORRIN_ASSIGN_OR_RETURN_WITH(
            auto replaceable,
            Engine::enable_track_replacement(std::move(*engine), settings.replacement->tail_capacity,
                                             settings.replacement->latency_reservation),
            OutputRenderError);
        // Enabling replacement consumes the engine and hands back another, which must go back into
        // the same result because the effects step reads it from there.
        engine.emplace(std::move(replaceable));
    }
    if (graphs == nullptr) return std::move(*engine);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto installed, Engine::install_effects(std::move(*engine), *graphs, settings.effects),
                                effects_refusal);
    return installed;
}

}  // namespace orrin::synth
