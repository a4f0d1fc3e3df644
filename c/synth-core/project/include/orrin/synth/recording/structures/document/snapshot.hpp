// The sources a track replacement installs, as a project stores them: a scene
// of the replaced tracks, an effects setup, a modular scene with the tracks'
// control updates, or one of the track sources under an effects setup with
// effect-control values. Each is built only through its builder, which checks
// it and makes its canonical payload: the bytes a project document stores and
// compares on reading.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/effect/control_binding.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/engine/effects/controls.hpp"
#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/scene/document/error.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::synth {

// The wire kind of a stored source.
enum class SourceProgramKind : std::uint8_t {
    SceneSource = 0,
    EffectsSource = 1,
    ModularSource = 2,
    EffectControlledSource = 3,
};

inline constexpr std::size_t kMaxSourceTracks = 64;
inline constexpr std::uint64_t kMaxSourceUpdates = 1'000'000;

// One modular track of a replacement: its node-parameter updates, then its
// macro updates, and optionally its global-control state as authored before
// and after the replacement.
struct ModularTrackRecord {
    std::vector<ModularUpdate> updates;
    std::optional<std::array<GlobalControlState, 2>> global_states;
    friend bool operator==(const ModularTrackRecord&, const ModularTrackRecord&) = default;
};

class ReplacementSource;
using ReplacementSourceHandle = std::shared_ptr<const ReplacementSource>;

class ReplacementSource {
public:
    struct Scene {
        SavedScene scene;
        std::vector<std::uint8_t> tracks;
    };
    struct Effects {
        EffectsSetup setup;
        std::string json;
        std::uint32_t sample_rate = 0;
    };
    struct Modular {
        SavedScene scene;
        std::vector<std::uint8_t> tracks;
        std::vector<ModularTrackRecord> records;
        std::vector<std::uint8_t> payload;
    };
    struct EffectControlled {
        ReplacementSourceHandle inner;  // a scene or modular source
        EffectsSetup setup;
        std::string json;
        std::vector<EffectControlBinding> bindings;
        std::vector<std::uint8_t> payload;
        // What the bindings give against `setup`; none when built without an
        // effects library.
        std::shared_ptr<const EffectControlLayout> layout;
    };

    // The scene must hold one entry per listed track and be exactly what a
    // default-configured scene of those entries captures to.
    static Result<ReplacementSource, SceneError> scene(SavedScene scene, std::vector<std::uint8_t> tracks);
    // With an effects library the setup is prepared for up to 256 tracks at
    // the rate (a refusal is Policy carrying it); without one only its bus
    // structure is checked.
    static Result<ReplacementSource, SceneError> effects(EffectsSetup setup, std::uint32_t sample_rate,
                                                         const EffectGraphs* graphs = nullptr);
    // Every entry modular; one admitted record per entry.
    static Result<ReplacementSource, SceneError> modular(SavedScene scene, std::vector<std::uint8_t> tracks,
                                                         std::vector<ModularTrackRecord> records);
    // With an effects library the bindings are bound against `setup` and
    // the layout kept; a refusal is InvalidFile.
    static Result<ReplacementSource, SceneError> effect_controlled(ReplacementSourceHandle inner, EffectsSetup setup,
                                                                   std::vector<EffectControlBinding> bindings,
                                                                   const EffectGraphs* graphs = nullptr);

    // From stored payloads: rebuilt and refused unless the payload is canonical.
    static Result<ReplacementSource, SceneError> scene_from_payload(std::vector<std::uint8_t> tracks,
                                                                    std::span<const std::uint8_t> payload,
                                                                    const SceneDecodeContext& context);
    static Result<ReplacementSource, SceneError> effects_from_payload(std::span<const std::uint8_t> payload,
                                                                      std::uint32_t sample_rate,
                                                                      const EffectGraphs* graphs = nullptr);
    static Result<ReplacementSource, SceneError> modular_from_payload(std::vector<std::uint8_t> tracks,
                                                                      std::span<const std::uint8_t> payload,
                                                                      const SceneDecodeContext& context);
    static Result<ReplacementSource, SceneError> effect_controlled_from_payload(std::vector<std::uint8_t> tracks,
                                                                                std::span<const std::uint8_t> payload,
                                                                                const SceneDecodeContext& context);

    SourceProgramKind kind() const noexcept { return static_cast<SourceProgramKind>(value_.index()); }
    const auto& value() const noexcept { return value_; }
    // The saved scene's rate, the setup's, or the wrapped source's.
    std::uint32_t sample_rate() const noexcept;
    // Empty for an effects source; the wrapped source's for a wrapper.
    std::span<const std::uint8_t> tracks() const noexcept;
    std::span<const std::uint8_t> payload() const noexcept;
    // Counted against a recording's byte budget.
    std::uint64_t payload_size() const noexcept { return payload_size_; }
    // The scene of a scene or modular source, through a wrapper; none for effects.
    const SavedScene* scene() const noexcept;
    // The modular track records, through a wrapper; none for other kinds.
    const std::vector<ModularTrackRecord>* modular_records() const noexcept;
    // The source that owns the tracks: itself, or the wrapped one.
    const ReplacementSource& track_source() const noexcept;

private:
    using Value = std::variant<Scene, Effects, Modular, EffectControlled>;
    ReplacementSource(Value value, std::uint64_t payload_size)
        : value_(std::move(value)), payload_size_(payload_size) {}

    Value value_;
    std::uint64_t payload_size_ = 0;
};

// A track record as stored: only node-parameter and macro updates, finite,
// no control named twice, parameters before macros; global states valid.
bool admitted_track_record(const ModularTrackRecord& record);

// The canonical JSON of a setup, at most kMaxEffectsSetupBytes (else TooLarge).
Result<std::string, SceneError> canonical_effects_json(const EffectsSetup& setup);

}  // namespace orrin::synth
