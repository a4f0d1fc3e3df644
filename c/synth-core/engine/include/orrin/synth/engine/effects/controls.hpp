// Authoritative effect-control batches: a list of parameter values checked
// against an effects setup and frozen with the setup's routing into a shared
// layout, then applied whole at a block boundary with a replacement group,
// only while the engine still runs the effects generation it was made for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/effect/control_binding.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"
#include "orrin/synth/replacement/error.hpp"
#include "orrin/synth/replacement/group.hpp"

namespace orrin::synth {

struct EffectsHandoffShared;
class EffectsHandoff;

inline constexpr std::size_t kMaxEffectControlBindings = 256;

// The setup's buses with their routing (not their stored parameter values),
// then the bindings. Equal layouts compare gains and values bit for bit.
struct EffectControlLayout {
    struct Bus {
        EffectBus bus = EffectBus::master();
        EffectGraphLayout graph;
    };
    std::vector<Bus> buses;
    std::vector<EffectControlBinding> bindings;

    friend bool operator==(const EffectControlLayout& a, const EffectControlLayout& b) noexcept;
};

Result<std::shared_ptr<const EffectControlLayout>, EffectControlError> bind_effect_controls(
    const EffectGraphs& graphs, const EffectsSetup& setup, std::span<const EffectControlBinding> bindings);

// A layout bound to the effects generation installed when it was made.
class BoundEffectControls final : public EffectControlBatch {
public:
    BoundEffectControls(const EffectsHandoff& handoff, std::shared_ptr<const EffectControlLayout> layout);
    // Bound to the effects generation `generation`: a replay prepares its
    // batches before the saved effects entries ahead of them are installed.
    BoundEffectControls(const EffectsHandoff& handoff, std::shared_ptr<const EffectControlLayout> layout,
                        std::uint64_t generation);

    Status<EffectControlError> preflight(const Engine& engine) const noexcept override;
    // Preflights, then sets every target; a batch commits once.
    Status<EffectControlError> apply(Engine& engine) noexcept override;

    std::uint64_t generation() const noexcept { return generation_; }
    bool committed() const noexcept { return committed_; }

private:
    std::shared_ptr<EffectsHandoffShared> shared_;
    std::shared_ptr<const EffectControlLayout> layout_;
    std::uint64_t generation_ = 0;
    bool committed_ = false;
};

}  // namespace orrin::synth
