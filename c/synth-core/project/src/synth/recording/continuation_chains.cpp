/*
 * Keeps, per track and program, the program a run of continuations began from together with the
 * merged control updates made since. start opens such a chain with no updates, and extend follows
 * one continuation along it, filing the result under the target program so that the next
 * continuation finds it. Both hold mutex_ while they use links_. merge_updates folds later control
 * values over earlier ones.
 */
#include "orrin/synth/recording/continuation_chains.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"
#include "orrin/synth/project/document/program_identity.hpp"

namespace orrin::synth {
namespace {

std::optional<NodeParameterKey> parameter_key(const ModularUpdate& update) {
    if (const auto* p = std::get_if<modular_update::Parameter>(&update)) return p->key;
    if (const auto* p = std::get_if<modular_update::Parameter64>(&update)) return p->key;
    return std::nullopt;
}

std::optional<std::uint32_t> macro_id(const ModularUpdate& update) {
    if (const auto* m = std::get_if<modular_update::Macro>(&update)) return m->id;
    if (const auto* m = std::get_if<modular_update::Macro64>(&update)) return m->id;
    return std::nullopt;
}

}  // namespace

// The result lists parameters, then macros, then the rest; admitted_track_record demands the first
// two in that order. With earlier {p=1, q=2} and later {p=5}, p is overwritten in its old place
// and the result is {p=5, q=2}.
std::vector<ModularUpdate> merge_updates(std::span<const ModularUpdate> earlier, std::span<const ModularUpdate> later) {
    std::vector<ModularUpdate> parameters;
    std::vector<ModularUpdate> macros;
    std::vector<ModularUpdate> others;
    // Replaces the update of the same key, or appends.
    const auto latest = [](std::vector<ModularUpdate>& list, const ModularUpdate& update, auto key_of) {
        const auto key = key_of(update);
        const auto same =
            std::find_if(list.begin(), list.end(), [&](const ModularUpdate& u) { return key_of(u) == key; });
        if (same == list.end()) {
            list.push_back(update);
        } else {
            *same = update;
        }
    };
    const auto put = [&](const ModularUpdate& update) {
        if (parameter_key(update)) {
            latest(parameters, update, parameter_key);
        } else if (macro_id(update)) {
            latest(macros, update, macro_id);
        } else {
            others.push_back(update);
        }
    };
    for (const ModularUpdate& u : earlier) put(u);
    for (const ModularUpdate& u : later) put(u);
    parameters.insert(parameters.end(), macros.begin(), macros.end());
    parameters.insert(parameters.end(), others.begin(), others.end());
    return parameters;
}

void ContinuationChains::start(std::uint8_t track, const compile::CompiledPatchHandle& program) {
    const auto key = modular_program_key(program, sample_rate_);
    // A program without a key cannot be filed, so a later extend from it begins a fresh chain.
    if (!key) return;
    const std::lock_guard lock(mutex_);
    links_.insert_or_assign(Key{track, key->patch}, ContinuationLink{program.share(), {}});
}

ContinuationLink ContinuationChains::extend(std::uint8_t track, const MappingContinuation& continuation) {
    const auto from = modular_program_key(continuation.source, sample_rate_);
    const auto to = modular_program_key(continuation.target, sample_rate_);
    const std::lock_guard lock(mutex_);
    // Fallback when the source has no stored link: the chain begins at the source itself with just
    // this continuation's updates.
    ContinuationLink link{continuation.source.share(), continuation.updates};
    if (const auto it = from ? links_.find(Key{track, from->patch}) : links_.end(); it != links_.end()) {
        link = ContinuationLink{it->second.program.share(), merge_updates(it->second.updates, continuation.updates)};
    }
    // The source's link stays unless the target has the same key, so another continuation from
    // that source can still build on it.
    if (to) links_.insert_or_assign(Key{track, to->patch}, ContinuationLink{link.program.share(), link.updates});
    return link;
}

}  // namespace orrin::synth
