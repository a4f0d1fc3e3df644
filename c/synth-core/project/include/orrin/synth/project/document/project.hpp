// A performance project: the cold scene a performance starts from, the take
// recorded against it and the track replacements made during the take. Only
// validated projects exist; take and binding are shared by every copy and
// replay, and never change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"
#include "orrin/synth/project/document/error.hpp"
#include "orrin/synth/project/document/replacement_binding.hpp"
#include "orrin/synth/recording/take/take.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::synth {

inline constexpr std::array<std::uint8_t, 8> kProjectMagic = {'B', 'N', 'P', 'R', 'O', 'J', '\r', '\n'};
inline constexpr std::size_t kMaxProjectBytes = 268'435'456;

class PerformanceProject {
public:
    // With an effects library, effects sources are prepared for the scene's
    // tracks at the take's rate and effect-controlled sources bound against
    // the setup in force at their entry; without one only the effects
    // sources' bus structure is checked.
    static Result<PerformanceProject, PerformanceProjectError> create(SavedScene scene, Take take,
                                                                      std::optional<ReplacementBinding> replacements,
                                                                      const EffectGraphs* effects = nullptr);
    // A project whose take carries `binding`: the take is marked bound, and a
    // take already marked bound must carry the binding's own stamp. A binding
    // without entries gives a project without one.
    static Result<PerformanceProject, PerformanceProjectError> with_binding(SavedScene scene, const Take& take,
                                                                            ReplacementBinding binding);
    static Status<PerformanceProjectError> validate(const SavedScene& scene, const Take& take,
                                                    const ReplacementBinding* replacements,
                                                    const EffectGraphs* effects = nullptr);

    // The lowest document version that holds the replacements: 1 without.
    static std::uint32_t version_for(const ReplacementBinding* replacements);
    // The ".bnproj" document, at the lowest version its content needs.
    Result<std::vector<std::uint8_t>, PerformanceProjectError> encode() const;
    // Strict: only what encode writes for the decoded project is read. The
    // context's effects library reaches the scene reader and the validation.
    static Result<PerformanceProject, PerformanceProjectError> decode(std::span<const std::uint8_t> bytes,
                                                                      const SceneDecodeContext& context = {});

    const SavedScene& scene() const noexcept { return scene_; }
    const Take& take() const noexcept { return *take_; }
    const ReplacementBinding* replacements() const noexcept { return replacements_ ? &**replacements_ : nullptr; }
    // The take as the project shares it, for readers that keep it beyond the
    // project (a replay's cursor).
    const dsp::SharedHandle<Take>& shared_take() const noexcept { return take_; }

    // Every scene entry of the project, then of each replacement's saved
    // scene (through effect-controlled wrappers; effects carry none), belongs
    // to `stream`; the first refusal is returned.
    Status<SynthesisStorageError> bound_to_stream(StreamIdentity stream) const noexcept;

private:
    PerformanceProject(SavedScene scene, dsp::SharedHandle<Take> take,
                       std::optional<dsp::SharedHandle<ReplacementBinding>> replacements)
        : scene_(std::move(scene)), take_(std::move(take)), replacements_(std::move(replacements)) {}

    SavedScene scene_;
    dsp::SharedHandle<Take> take_;
    std::optional<dsp::SharedHandle<ReplacementBinding>> replacements_;
};

// The take's own shape as a project needs it: numbered without holes, closed,
// gap flags exactly the replacement bit when there are replacements and none
// otherwise (else Recording IncompleteTake), started at frame 0 (else
// BaselineMismatch).
Status<PerformanceProjectError> check_project_take(const Take& take, bool has_replacements) noexcept;

// The bindings of an effect-controlled source bound to the setup in force at
// its entry; they must give the layout the source carries (or, for a source
// built without the library, the one they give against its own setup), else
// InvalidFile. A binding error is EffectControls.
Result<std::shared_ptr<const EffectControlLayout>, PerformanceProjectError> bind_saved_effect_controls(
    const EffectGraphs& graphs, const EffectsSetup& in_force, const ReplacementSource::EffectControlled& source);

}  // namespace orrin::synth
