/*
 * Merges the highest identities a host state has used and checks the records it holds besides its
 * live bindings. A history is inferred from the state's contents and merged with the optional
 * stored record; storing trims that record to what inference cannot supply, and the matching check
 * refuses a record that was not trimmed that way. The binding check walks live bindings, then
 * retired, dormant and omitted targets over shared sets, so an entry is compared with those before
 * it. Each retired or dormant entry's saved physical value is then tested against its saved
 * normalization law.
 */
#include "orrin/synth_host/state/history.hpp"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/target_json.hpp"

namespace orrin::synth_host {
namespace {

using HistoryMark = std::optional<std::uint32_t>;
using synth::PrecisionLaw;

constexpr std::string_view kZeroWatermark = "zero allocation watermark must be absent";
constexpr std::string_view kMacroRange = "allocation macro identities must be sorted, unique and in range";
constexpr std::string_view kMustInclude =
    "explicit allocation history must include inferred identities and extra reservations";
constexpr std::string_view kMustExceed = "explicit resource allocation history must exceed current banks";
constexpr std::string_view kTooManyRetired = "too many retired host bindings";
constexpr std::string_view kColdGlobal = "cold global controls cannot own automation identities";
constexpr std::string_view kOverlapping = "invalid or overlapping retired host binding";
constexpr std::string_view kRetiredNormalized = "invalid retired normalized value";
constexpr std::string_view kAbsentOverlap = "invalid or overlapping absent subset omission";
constexpr std::string_view kNonFinite = "non-finite retired physical value";
constexpr std::string_view kIncompatibleLaw = "retired target has an incompatible normalization law";
constexpr std::string_view kInvalidRange = "invalid retired normalization range";
constexpr std::string_view kSharedF32 = "retired parameter must retain its shared f32 domain";
constexpr std::string_view kOutsideDomain = "retired physical value is outside its saved shared domain";
constexpr std::string_view kMacroValue = "invalid retired macro physical value";
constexpr std::string_view kMacro64Value = "invalid retired binary64 Macro value";
constexpr std::string_view kGlobalLaw = "retired global value has an incompatible shared law";

// Zero never sets a mark, so an unused kind stays absent and the result passes validate, which
// refuses a present zero. Marks only grow: 5 raised by 3 stays 5, raised by 9 becomes 9.
void raise(HistoryMark& mark, std::uint32_t identity) {
    if (identity != 0 && (!mark || *mark < identity)) mark = identity;
}
void raise(HistoryMark& mark, const HistoryMark& other) {
    if (other) raise(mark, *other);
}

// Samples, wavetables and spectra have no target kind, so a binding can never keep their
// identities alive. Once such a resource leaves the patch, only the stored history remembers its
// number. Global targets carry a fixed id rather than an allocated one and leave no mark.
void note_target(AllocationHistory& history, const HostTarget& target) {
    switch (target.kind()) {
        case HostTargetKind::Parameter: raise(history.maximum_node, target.parameter_key().node.value); break;
        case HostTargetKind::Macro: note_macro(history, target.macro_id()); break;
        case HostTargetKind::OutputEffect: raise(history.maximum_effect, target.effect_key().node); break;
        case HostTargetKind::Global: break;
    }
}

// True when a round trip through float changes nothing: 0.5 passes, the double nearest 0.1 does
// not. An infinity would pass too, so callers test for finite values first.
bool f32_exact(double v) noexcept { return static_cast<double>(static_cast<float>(v)) == v; }
bool whole(double v) noexcept { return std::trunc(v) == v; }

// The law fields NormalizationLaw::matches compares, as one ordered key.
using LawKey = std::tuple<NormalizationKind, std::uint8_t, std::uint64_t, std::uint64_t>;
// Must stay in step with NormalizationLaw::matches. The authoring maximum is left out here as it
// is there, so two parameter laws that differ only in that field give the same key and count as a
// duplicate.
LawKey law_key(const NormalizationLaw& law) noexcept {
    switch (law.kind) {
        case NormalizationKind::OutputEffect: return {law.kind, law.flag, law.minimum_bits, law.maximum_bits};
        case NormalizationKind::Global: return {law.kind, law.flag, 0, 0};
        case NormalizationKind::Macro:
        case NormalizationKind::Macro64: return {law.kind, 0, 0, 0};
        default: return {law.kind, 0, law.minimum_bits, law.maximum_bits};
    }
}

// Orders by target first and by law second, so one target can sit in the set several times under
// different laws. The binary64 case in check_retired_bindings depends on this.
struct SeenLess {
    bool operator()(const std::pair<HostTarget, LawKey>& a, const std::pair<HostTarget, LawKey>& b) const noexcept {
        if (const auto c = a.first <=> b.first; c != 0) return c < 0;
        return a.second < b.second;
    }
};

// Only a parameter past its family's bound fails the target writer; the
// writer itself gives the error text.
Status<HostStateError> check_writable(const HostTarget& target) {
    // The bound test comes first so that ordinary targets are never encoded just to be checked.
    if (target.kind() != HostTargetKind::Parameter || target.parameter_key().parameter.within_bound()) return {};
    auto text = host_target_json(target);
    if (!text) return fail(HostStateError::of(HostStateError::Kind::Json, text.error().message()));
    return {};
}

// The vector must already be in HostTarget order, since a binary search over unsorted targets can
// miss one that is there.
bool contains(const std::vector<HostTarget>& sorted, const HostTarget& target) {
    return std::binary_search(sorted.begin(), sorted.end(), target);
}

}  // namespace

// Checks the form of a history on its own, without comparing it to a state. An empty history is
// valid.
Status<HostStateError> validate(const AllocationHistory& h) {
    for (const HistoryMark* mark :
         {&h.maximum_node, &h.maximum_effect, &h.maximum_sample, &h.maximum_wavetable, &h.maximum_spectrum}) {
        // Absent is the one way to say that nothing was allocated, so two equal histories cannot
        // differ by a zero against an empty mark.
        if (mark->has_value() && **mark == 0) return refuse_host_state(kZeroWatermark);
    }
    // Macro identities 0 to 7 are listed one by one, and those from 8 up are covered by
    // maximum_macro alone. Using greater_equal makes the search find equal neighbours as well as
    // falling ones, so {1, 3, 3} and {3, 1} are both refused while {1, 3} passes.
    if (h.macros.size() > 8 || std::any_of(h.macros.begin(), h.macros.end(), [](std::uint32_t m) { return m > 7; }) ||
        std::adjacent_find(h.macros.begin(), h.macros.end(), std::greater_equal<>()) != h.macros.end() ||
        (h.maximum_macro && *h.maximum_macro < 8)) {
        return refuse_host_state(kMacroRange);
    }
    return {};
}

// Unlike the other identities, macro 0 is real and gets recorded. Identities from 8 up raise the
// maximum and never enter the list, which keeps both parts within the limits validate sets.
void note_macro(AllocationHistory& history, std::uint32_t identity) {
    if (identity >= 8) {
        if (!history.maximum_macro || *history.maximum_macro < identity) history.maximum_macro = identity;
        return;
    }
    // Inserting at the lower bound keeps the list sorted and unique without a later sort: noting 3
    // in {1, 4} gives {1, 3, 4}, and noting 4 again changes nothing.
    const auto at = std::lower_bound(history.macros.begin(), history.macros.end(), identity);
    if (at == history.macros.end() || *at != identity) history.macros.insert(at, identity);
}

// Takes the larger of each pair of marks and the union of the macro lists. The result tells
// whether history changed. Both sides are validated before the first write, so a refusal leaves
// history as it was.
Result<bool, HostStateError> absorb(AllocationHistory& history, const AllocationHistory& other) {
    ORRIN_TRY(validate(history));
    ORRIN_TRY(validate(other));
    const AllocationHistory before = history;
    raise(history.maximum_node, other.maximum_node);
    raise(history.maximum_effect, other.maximum_effect);
    raise(history.maximum_sample, other.maximum_sample);
    raise(history.maximum_wavetable, other.maximum_wavetable);
    raise(history.maximum_spectrum, other.maximum_spectrum);
    if (other.maximum_macro) note_macro(history, *other.maximum_macro);
    for (const std::uint32_t m : other.macros) note_macro(history, m);
    return history != before;
}

// Builds the smallest history that the state's own contents prove. The result is valid by
// construction, because it is filled only through raise and note_macro.
AllocationHistory infer_allocation_history(const State& s) {
    AllocationHistory h;
    for (const synth::NodeSpec& node : s.patch.nodes) raise(h.maximum_node, node.id.value);
    for (const synth::SampleSpec& sample : s.patch.samples) raise(h.maximum_sample, sample.id);
    for (const synth::WavetableSpec& table : s.patch.wavetables) raise(h.maximum_wavetable, table.id);
    for (const synth::SpectrumSpec& spectrum : s.patch.spectra) raise(h.maximum_spectrum, spectrum.id);
    for (const synth::MacroSpec& macro : s.patch.macros) note_macro(h, macro.id);
    if (s.output_effects) {
        for (const fx::EffectNodeSpec& node : s.output_effects->nodes) raise(h.maximum_effect, node.id);
    }
    // Bindings, retired and dormant entries and omissions count as well as the patch, so a node
    // that now exists only as a retired target still holds its number in the maximum.
    for (const auto& target : s.bindings) {
        if (target) note_target(h, *target);
    }
    for (const RetiredBinding& b : s.retired_bindings) note_target(h, b.target);
    for (const RetiredBinding& b : s.dormant_bindings) note_target(h, b.target);
    for (const HostTarget& t : s.absent_omissions) note_target(h, t);
    return h;
}

// Asks for the version the contents require and not for the stored version field, so the answer
// holds even before that field has been updated.
bool binary64_laws_in_use(const State& state) { return required_state_version(state) >= 9; }

AllocationHistory State::allocation_history() const {
    AllocationHistory history = infer_allocation_history(*this);
    // The inferred side is always valid, so this check can fail only when the stored record is
    // malformed. Callers must have validated allocations before they ask for the merged history.
    if (allocations) check(absorb(history, *allocations).has_value(), "validated allocation history");
    return history;
}

// Expects a history that already covers everything inferred from the state, such as the result of
// allocation_history. Passing less would store a record that check_allocation_history refuses.
void State::store_allocation_history(const AllocationHistory& full) {
    const AllocationHistory inferred = infer_allocation_history(*this);
    if (full == inferred) {
        allocations.reset();
    } else {
        AllocationHistory stored = full;
        // Drops a mark that the current contents already imply. With samples inferred up to 12, a
        // full mark of 12 is dropped and one of 15 is kept. The node and effect marks and the
        // macro list are stored whole, because the check compares those with the merged history.
        const auto keep = [](HistoryMark& mark, const HistoryMark& implied) {
            if (!mark || (implied && *implied >= *mark)) mark.reset();
        };
        keep(stored.maximum_sample, inferred.maximum_sample);
        keep(stored.maximum_wavetable, inferred.maximum_wavetable);
        keep(stored.maximum_spectrum, inferred.maximum_spectrum);
        keep(stored.maximum_macro, inferred.maximum_macro);
        allocations = std::move(stored);
    }
    // Computed last, when allocations has its final value, so the version describes the state as
    // it now stands.
    version = required_state_version(*this);
}

// Accepts just the form that store_allocation_history produces, so a given history has one stored
// representation.
Status<HostStateError> State::check_allocation_history() const {
    if (!allocations) return {};
    const AllocationHistory& stored = *allocations;
    ORRIN_TRY(validate(stored));
    const AllocationHistory inferred = infer_allocation_history(*this);
    AllocationHistory merged = inferred;
    ORRIN_TRY(absorb(merged, stored));
    // The merge equals the stored record in these three fields only if that record already covers
    // the inferred ones: with node 9 in the patch and 7 stored, the merge gives 9 and the record
    // is refused. A merge equal to the inferred history means the record adds nothing and should
    // have been absent.
    if (merged.maximum_node != stored.maximum_node || merged.maximum_effect != stored.maximum_effect ||
        merged.macros != stored.macros || merged == inferred) {
        return refuse_host_state(kMustInclude);
    }
    for (const auto field : {&AllocationHistory::maximum_sample, &AllocationHistory::maximum_wavetable,
                             &AllocationHistory::maximum_spectrum, &AllocationHistory::maximum_macro}) {
        const HistoryMark& s = stored.*field;
        const HistoryMark& i = inferred.*field;
        // An absent mark passes, since the contents supply it. A present one must be strictly
        // higher: 12 stored against 12 inferred is refused.
        if (s && i && *i >= *s) return refuse_host_state(kMustExceed);
    }
    return {};
}

// Works on its own copy of the state, so a refusal does not touch the caller's. The explicit
// history can only add to what the state already holds; a lower mark in it has no effect.
Result<State, HostStateError> State::with_allocation_history(State state, const AllocationHistory& explicit_history) {
    ORRIN_TRY(validate(explicit_history));
    AllocationHistory history = state.allocation_history();
    ORRIN_TRY(absorb(history, explicit_history));
    state.store_allocation_history(history);
    // These checks run after storing because the new record and the new version are part of what
    // they examine.
    ORRIN_TRY(check_host_state(state));
    ORRIN_TRY(state.check_allocation_history());
    ORRIN_TRY(state.check_encoded_size());
    return state;
}

Status<HostStateError> State::check_retired_bindings() const {
    const fx::EffectDocument effects = output_effects_of(*this);
    auto bank = LiveBank::from_state(*this, effects);
    if (!bank) return refuse_host_state(bank.error());
    // The qualifier is needed: inside the class, the member of the same name hides the free
    // function.
    return synth_host::check_retired_bindings(*this, effects, *bank);
}

Status<HostStateError> check_retired_bindings(const State& s, const fx::EffectDocument& effects, const LiveBank& bank) {
    // Subtracting avoids adding the two sizes, and it cannot wrap because the first test has
    // already limited the retired count to the capacity.
    if (s.retired_bindings.size() > kControlSlotCount ||
        s.dormant_bindings.size() > kControlSlotCount - s.retired_bindings.size()) {
        return refuse_host_state(kTooManyRetired);
    }
    // Decides how strict the overlap rules are. Without binary64 laws a target may appear once in
    // total; with them it may appear again as long as its law differs.
    const bool precise = binary64_laws_in_use(s);
    std::set<HostTarget> bound;
    std::set<std::pair<HostTarget, LawKey>, SeenLess> seen;
    for (const auto& binding : bank.iter()) {
        if (!binding) continue;
        bound.insert(binding->target());
        seen.emplace(binding->target(), law_key(NormalizationLaw::of_binding(binding->law())));
    }
    const std::vector<HostTarget> catalog = LiveCatalog::targets(s.patch, effects);
    std::bitset<kControlSlotCount> reserved;
    const TargetResolver resolver(s, effects);

    // One visitor serves both lists, so a slot or a pair of target and law taken by a retired
    // entry is also closed to a dormant one.
    const auto visit = [&](const RetiredBinding& entry, bool retired) -> Status<HostStateError> {
        const HostTarget& target = entry.target;
        if (!target.is_bindable()) return refuse_host_state(kColdGlobal);
        // An entry must reserve a slot that exists and is empty in the live bindings. The capacity
        // test has to come before the bitset is indexed, and the size test before the bindings
        // are.
        if (entry.slot >= kControlSlotCount || reserved[entry.slot] || entry.slot >= s.bindings.size() ||
            s.bindings[entry.slot]) {
            return refuse_host_state(kOverlapping);
        }
        if (!precise && bound.contains(target)) return refuse_host_state(kOverlapping);
        const LawKey key = law_key(entry.normalization);
        if (seen.contains({target, key})) return refuse_host_state(kOverlapping);
        // A retired target that the patch still offers is allowed only with binary64 laws in use,
        // and only if a fresh binding would have a different law. The resolver builds that binding
        // to learn its law. Dormant entries skip this test and may name targets still in the
        // catalog.
        if (retired && contains(catalog, target)) {
            auto live = resolver.make(entry.slot, target);
            if (!live) return refuse_host_state(live.error());
            if (!precise || NormalizationLaw::of_binding(live->law()).matches(entry.normalization)) {
                return refuse_host_state(kOverlapping);
            }
        }
        reserved[entry.slot] = true;
        bound.insert(target);
        seen.emplace(target, key);
        ORRIN_TRY(check_writable(target));
        // Values are saved as bit patterns, so a pattern for NaN or infinity can arrive here and
        // must be refused before the value is used.
        const double normalized = orrin::bit_cast<double>(entry.last_active_normalized_bits);
        if (!std::isfinite(normalized) || normalized < 0.0 || normalized > 1.0)
            return refuse_host_state(kRetiredNormalized);
        return check_retired_value(entry.normalization, target,
                                   orrin::bit_cast<double>(entry.last_active_physical_bits));
    };
    for (const RetiredBinding& entry : s.retired_bindings) ORRIN_TRY(visit(entry, true));
    for (const RetiredBinding& entry : s.dormant_bindings) ORRIN_TRY(visit(entry, false));

    // Runs after the visitor because bound by then also holds the retired and dormant targets. A
    // failed insert reveals a target listed twice. With binary64 laws in use, an omitted target
    // may also have a retired or dormant entry.
    std::set<HostTarget> omitted;
    for (const HostTarget& target : s.absent_omissions) {
        if (!target.is_bindable()) return refuse_host_state(kColdGlobal);
        if (!omitted.insert(target).second || contains(catalog, target) || (!precise && bound.contains(target))) {
            return refuse_host_state(kAbsentOverlap);
        }
        ORRIN_TRY(check_writable(target));
    }
    return {};
}

// The target's kind selects the rules, and the law must be of a fitting kind before its range
// means anything.
Status<HostStateError> check_retired_value(const NormalizationLaw& law, const HostTarget& target, double p) {
    using K = NormalizationKind;
    if (!std::isfinite(p)) return refuse_host_state(kNonFinite);
    const double min = law.minimum();
    const double max = law.maximum();
    switch (target.kind()) {
        case HostTargetKind::Parameter: {
            if (!law.is_parameter()) return refuse_host_state(kIncompatibleLaw);
            const double top = law.authoring_maximum();
            const bool logarithmic = law.kind == K::LogarithmicParameter || law.kind == K::LogarithmicParameter64;
            // The finite tests come first, so the comparisons after them never see NaN. A range
            // with equal ends is allowed here, unlike for output effects.
            if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(top) || max > top || min > max ||
                (logarithmic && !(min > 0.0))) {
                return refuse_host_state(kInvalidRange);
            }
            // Depends on enum order: the three single precision parameter kinds come before their
            // binary64 counterparts. The range ends must fit f32 for both groups, but only the
            // narrow group demands it of the value, so 0.1 as a double is refused under a linear
            // law and can pass under its 64 form.
            const bool narrow = law.kind <= K::IntegerParameter;
            const bool integer = law.kind == K::IntegerParameter || law.kind == K::IntegerParameter64;
            if (!f32_exact(min) || !f32_exact(max) || !f32_exact(top) || (narrow && !f32_exact(p)) ||
                (integer && !whole(p))) {
                return refuse_host_state(kSharedF32);
            }
            // The upper limit is the authoring maximum, not the normalization maximum. With a
            // range of 0 to 0.5 and an authoring maximum of 1, a saved 0.75 is accepted.
            if (p < min || p > top) return refuse_host_state(kOutsideDomain);
            return {};
        }
        case HostTargetKind::OutputEffect:
            if (law.kind != K::OutputEffect) return refuse_host_state(kIncompatibleLaw);
            if (!std::isfinite(min) || !std::isfinite(max) || !(min < max)) return refuse_host_state(kInvalidRange);
            if (p < min || p > max || (law.discrete() && !whole(p))) return refuse_host_state(kOutsideDomain);
            return {};
        case HostTargetKind::Macro:
            if (law.kind == K::Macro) {
                if (p < 0.0 || p > 1.0 || !f32_exact(p)) return refuse_host_state(kMacroValue);
                return {};
            }
            if (law.kind == K::Macro64) {
                if (p < 0.0 || p > 1.0) return refuse_host_state(kMacro64Value);
                return {};
            }
            return refuse_host_state(kIncompatibleLaw);
        case HostTargetKind::Global: {
            if (law.kind != K::Global) return refuse_host_state(kIncompatibleLaw);
            const std::uint8_t id = law.global_id();
            const auto control = synth::global_control(id);
            // The id in the law must agree with the one in the target. The test for a known
            // control precedes its use on the next line.
            if (id != target.global_id() || !is_hot_global(id) || !control ||
                !synth::ControlLaw::of(*control).accepts(p)) {
                return refuse_host_state(kGlobalLaw);
            }
            return {};
        }
    }
    return refuse_host_state(kIncompatibleLaw);
}

}  // namespace orrin::synth_host
