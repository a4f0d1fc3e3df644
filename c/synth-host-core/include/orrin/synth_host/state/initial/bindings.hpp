// Which targets of a sound hold host slots: the caller's selection, the
// targets a fresh document binds, and the first document of a new processor
// (every bindable target of the default sound in slots 0, 1, 2, ...).
#pragma once

#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::synth_host {

// Without replace mode a list only adds (targets that may get new slots,
// dormant slots that come back); in replace mode it is the whole exposed set.
class BindingSelection {
public:
    enum class Kind : std::uint8_t { AutomaticNewTargets, Explicit, Replace, ReplaceWithPolicy };

    static BindingSelection automatic_new_targets() { return BindingSelection(Kind::AutomaticNewTargets, {}, {}); }
    static BindingSelection explicit_targets(std::vector<HostTarget> targets) {
        return BindingSelection(Kind::Explicit, std::move(targets), {});
    }
    static BindingSelection replace(std::vector<HostTarget> targets) {
        return BindingSelection(Kind::Replace, std::move(targets), {});
    }
    static BindingSelection replace_with_policy(std::vector<HostTarget> targets, NewTargetPolicy policy) {
        return BindingSelection(Kind::ReplaceWithPolicy, std::move(targets), policy);
    }

    Kind kind() const noexcept { return kind_; }
    bool has_list() const noexcept { return kind_ != Kind::AutomaticNewTargets; }
    bool replace_mode() const noexcept { return kind_ == Kind::Replace || kind_ == Kind::ReplaceWithPolicy; }
    const std::vector<HostTarget>& targets() const noexcept { return targets_; }
    // The policy a ReplaceWithPolicy selection sets.
    NewTargetPolicy policy() const noexcept { return policy_; }

    friend bool operator==(const BindingSelection&, const BindingSelection&) = default;

private:
    BindingSelection(Kind kind, std::vector<HostTarget> targets, NewTargetPolicy policy)
        : kind_(kind), targets_(std::move(targets)), policy_(policy) {}
    Kind kind_;
    std::vector<HostTarget> targets_;
    NewTargetPolicy policy_;
};

struct InitialSelection {
    std::vector<HostTarget> targets;  // in catalog order
    NewTargetPolicy policy = NewTargetPolicy::Automatic;
};

// `catalog`: sorted, as LiveCatalog::targets gives it.
Result<InitialSelection, HostStateError> initial_binding_selection(std::span<const HostTarget> catalog,
                                                                   const BindingSelection& selection);

// The selection a new sound is sent with when the edit names none: an empty
// explicit list under the manual policy, else automatic new targets.
BindingSelection new_target_selection(const State& state);

// The document of a new processor for its compiled default sound.
Result<PreparedState, HostStateError> initial_host_state(CompiledPatchHandle sound);

}  // namespace orrin::synth_host
