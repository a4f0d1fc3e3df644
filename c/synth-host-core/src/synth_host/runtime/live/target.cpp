/*
 * Packs four kinds of control target into one tagged value and gives the value a total order. Each
 * factory fills just the fields its kind uses, and each accessor checks the kind before it reads
 * those fields back, so the tag decides what the shared id and parameter fields mean. The ordering
 * follows the same rule. Global targets carry a further split between hot and cold ids, and the
 * bindability checks rest on it.
 */
#include "orrin/synth_host/runtime/live/target.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/laws/control.hpp"

namespace orrin::synth_host {
namespace {

// Ascending ids with 6 left out, so a position in this table is not the same as the id from there
// on.
constexpr std::array<std::uint8_t, 19> kHotGlobals = {0,  1,  2,  3,  4,  5,  7,  8,  9, 10,
                                                      11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr std::uint8_t kPlayMode = synth::index_of(synth::GlobalControl::PlayMode);

void expect(const HostTarget& target, HostTargetKind kind) noexcept {
    check(target.kind() == kind, "host target of another kind");
}

}  // namespace

HostTarget HostTarget::parameter(ParameterKey key) noexcept {
    HostTarget t;
    t.kind_ = HostTargetKind::Parameter;
    t.id_ = key.node.value;
    // Code and index are kept as raw bytes; parameter_key() joins them again through from_bytes.
    t.parameter_ = key.parameter.code_byte();
    t.index_ = key.parameter.index();
    return t;
}

HostTarget HostTarget::macro(std::uint32_t id) noexcept {
    HostTarget t;
    t.kind_ = HostTargetKind::Macro;
    t.id_ = id;
    return t;
}

HostTarget HostTarget::output_effect(EffectParameterKey key) noexcept {
    HostTarget t;
    t.kind_ = HostTargetKind::OutputEffect;
    t.id_ = key.node;
    t.parameter_ = static_cast<std::uint8_t>(key.parameter);
    return t;
}

HostTarget HostTarget::global(std::uint8_t id) noexcept {
    HostTarget t;
    t.kind_ = HostTargetKind::Global;
    t.global_id_ = id;
    return t;
}

ParameterKey HostTarget::parameter_key() const noexcept {
    expect(*this, HostTargetKind::Parameter);
    // A parameter target is only made from a ParameterId, so the code is valid.
    return {synth::NodeId{id_}, *synth::ParameterId::from_bytes(parameter_, index_)};
}

std::uint32_t HostTarget::macro_id() const noexcept {
    expect(*this, HostTargetKind::Macro);
    return id_;
}

EffectParameterKey HostTarget::effect_key() const noexcept {
    expect(*this, HostTargetKind::OutputEffect);
    return {id_, static_cast<synth::EffectParameter>(parameter_)};
}

std::uint8_t HostTarget::global_id() const noexcept {
    expect(*this, HostTargetKind::Global);
    return global_id_;
}

// Parameter, macro and output-effect targets always pass; a global passes only when its id is hot.
bool HostTarget::is_bindable() const noexcept { return kind_ != HostTargetKind::Global || is_hot_global(global_id_); }

// Kind decides first, so the fields compared below always carry the same meaning on both sides.
std::weak_ordering operator<=>(const HostTarget& a, const HostTarget& b) noexcept {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    switch (a.kind_) {
        case HostTargetKind::Parameter:
            if (a.id_ != b.id_) return a.id_ <=> b.id_;
            if (a.parameter_ != b.parameter_) return a.parameter_ <=> b.parameter_;
            // The index counts only for codes from kFirstFamilyCode up. Below that, two targets
            // that differ only in index rank as equivalent.
            return a.parameter_ >= synth::kFirstFamilyCode ? a.index_ <=> b.index_ : std::weak_ordering::equivalent;
        case HostTargetKind::Macro: return a.id_ <=> b.id_;
        case HostTargetKind::OutputEffect:
            if (a.id_ != b.id_) return a.id_ <=> b.id_;
            return a.parameter_ <=> b.parameter_;
        case HostTargetKind::Global: return a.global_id_ <=> b.global_id_;
    }
    return std::weak_ordering::equivalent;
}

std::span<const std::uint8_t> hot_global_ids() noexcept { return kHotGlobals; }

// The id must be in the table, or the check fails. Id 5 gives position 5, while id 7 gives
// position 6 because 6 is absent.
std::size_t hot_global_position(std::uint8_t id) noexcept {
    const auto found = std::find(kHotGlobals.begin(), kHotGlobals.end(), id);
    check(found != kHotGlobals.end(), "hot global target");
    return static_cast<std::size_t>(found - kHotGlobals.begin());
}

bool is_hot_global(std::uint8_t id) noexcept { return id < synth::kGlobalControlCount && id != kPlayMode; }

std::string message(TargetError) { return "cold global controls cannot own automation identities"; }

// Turns is_bindable() into a status, so a cold global is reported as ColdGlobal instead of
// tripping a check.
Status<TargetError> check_bindable(const HostTarget& target) noexcept {
    if (!target.is_bindable()) return fail(TargetError::ColdGlobal);
    return {};
}

}  // namespace orrin::synth_host
