/*
 * Decides, before a design is published, whether the open output can take it as plain commands or
 * needs a new graph or effect chain built ahead of time. The next design is measured against both
 * the sound in the live channel and the current publication, and either one can force a rebuild.
 * What gets built goes into the shared prepared_design slot together with a request identity, and
 * a later admission of an equal design reuses it while it still fits the channel. Refusals come
 * back as text.
 */
#include "orrin/service/playback/effects/admission.hpp"

#include <bit>
#include <limits>

#include "orrin/fx/graph/setup.hpp"
#include "orrin/service/playback/control/graph.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {

namespace {

using sound_design::EffectParameterChange;
using EffectChanges = std::optional<std::vector<EffectParameterChange>>;

// Compares representations, so 0.0 and -0.0 count as different, while a NaN equals a NaN with the
// same bits.
bool same_bits(double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_node(const fx::EffectNodeSpec& a, const fx::EffectNodeSpec& b) noexcept {
    if (a.id != b.id || !(a.kind == b.kind) || a.inputs.size() != b.inputs.size()) return false;
    for (std::size_t i = 0; i < a.inputs.size(); ++i) {
        if (a.inputs[i].source != b.inputs[i].source || !same_bits(a.inputs[i].gain, b.inputs[i].gain)) return false;
    }
    if (a.parameters.size() != b.parameters.size()) return false;
    // The sizes already match, so finding each key of a in b proves that both hold the same keys.
    // Inputs, in contrast, are compared by position.
    for (const auto& [parameter, value] : a.parameters) {
        const auto other = b.parameters.find(parameter);
        if (other == b.parameters.end() || !same_bits(value, other->second)) return false;
    }
    return true;
}

// Commands would exceed one block's budget, or the patch needs a new graph.
bool needs_replacement(const PatchPlan& plan, const EffectChanges& effects) noexcept {
    if (!plan.parameters() || plan.commands > kLiveCommandBudget) return true;
    // A patch without commands leaves the whole budget to the effects, and an effect change with
    // no list or too long a list is left to needs_chain. Only two lists that each fit are added
    // up: for a budget of B, B-1 patch commands and 2 effect changes make B+1 and force a new
    // graph.
    if (plan.commands == 0 || !effects || effects->size() > kLiveCommandBudget) return false;
    return plan.commands + effects->size() > kLiveCommandBudget;
}

bool needs_chain(const EffectChanges& effects) noexcept { return !effects || effects->size() > kLiveCommandBudget; }

constexpr std::string_view kClosed = "Audio editing session has closed";

}  // namespace

bool effect_documents_equal(const fx::EffectDocument& a, const fx::EffectDocument& b) noexcept {
    if (a.schema_version != b.schema_version || a.output != b.output || a.nodes.size() != b.nodes.size()) return false;
    // Nodes are matched by position, so the same nodes in another order make a different document.
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        if (!same_node(a.nodes[i], b.nodes[i])) return false;
    }
    return true;
}

Status<std::string> PlaybackSession::admit_output_effects(const DesignPublication& current,
                                                          const DesignPublication& next) {
    SessionShared& s = *shared_;
    const PlaybackSnapshot snapshot = state();
    // With no output running or opening, or during a replay, the design is admitted without being
    // checked or prepared.
    if (!(snapshot.audio_running || snapshot.audio_opening) || snapshot.performance_replay) return {};
    const std::optional<LiveEditChannel> channel = s.live_channel.copy();
    // A counter at its maximum has no identity left, so even the paths below that take none refuse
    // the design.
    const bool exhausted =
        s.audio_request_counter.load(std::memory_order_relaxed) == std::numeric_limits<std::uint64_t>::max();
    const fx::EffectDocument& next_effects = *next.effects;
    if (!channel) {
        if (!snapshot.audio_opening) return fail(std::string("Live sound editing channel is unavailable"));
        if (exhausted) return fail(std::string(kIdentitiesExhausted));
        // Not running yet: the effects are only checked at the output's rate.
        auto checked = fx::prepare_effects_setup(synth::EffectsSetup{fx::single_bus_setup(next_effects)}, 1,
                                                 static_cast<float>(snapshot.sample_rate));
        if (!checked) return fail(checked.error().message());
        return {};
    }
    if ((channel->effects && channel->effects->closed()) || (channel->replacement && channel->replacement->closed())) {
        return fail(std::string(kClosed));
    }
    const LiveEffects* effects = channel->effects.get();
    // An empty optional means the change cannot be sent as a list of parameter changes, which
    // needs_chain answers with a new chain.
    const EffectChanges live_delta = sound_design::effect_parameter_delta(*channel->sound.effects(), next_effects);
    ORRIN_ASSIGN_OR_RETURN(const auto binding, bind_effect_deltas(effects != nullptr ? effects->graphs : nullptr,
                                                                  *channel->sound.effects(), live_delta));

    // Held to the end, so that two admissions never interleave and a
    // publication never takes a half-built record.
    auto slot = s.prepared_design.lock();
    // Reuse needs the same compiled block, bit-equal effects and a chain made for this channel and
    // recorder. A stored replacement must also match the stream, the recording and the binding; if
    // one of these fails, control falls through and the work is redone.
    if (*slot && (*slot)->publication.compiled.same_block(next.compiled) && (*slot)->publication.effects &&
        effect_documents_equal(*(*slot)->publication.effects, next_effects) &&
        (!(*slot)->effects || (*slot)->effects->prepared_for(effects, channel->recorder))) {
        const PreparedLiveReplacement* replacement = (*slot)->replacement.get();
        if (replacement == nullptr) return {};
        if (channel->replacement && replacement->stream == &channel->replacement->stream() &&
            replacement->recording == recording_identity(channel->recorder) &&
            binding_fits(*replacement, binding.get(), effects)) {
            return {};
        }
    }
    // From here on the old record is gone, so a failure below, or a design that plain commands can
    // carry, leaves the slot empty.
    slot->reset();

    const std::size_t tracks = channel->tracks.size();
    const EffectChanges design_delta = sound_design::effect_parameter_delta(*current.effects, next_effects);
    const PatchPlan live_plan = plan_patch_delta(channel->sound.patch(), next.compiled, tracks);
    const PatchPlan design_plan = plan_patch_delta(current.compiled, next.compiled, tracks);
    const std::uint64_t live_revision = channel->revision;
    // A small step from one starting point can be a large one from the other, so both plans must
    // fit. A live revision below the reused mark also forces a rebuild: revision 7 against a mark
    // of 9 does, revision 9 does not.
    const bool replacement = needs_replacement(live_plan, live_delta) || needs_replacement(design_plan, design_delta) ||
                             live_revision < s.reused_replacement_revision.load(std::memory_order_relaxed);
    const bool chain = needs_chain(live_delta) || needs_chain(design_delta) ||
                       live_revision < s.reused_effects_revision.load(std::memory_order_relaxed);
    if (!replacement && !chain) {
        if (exhausted) return fail(std::string(kIdentitiesExhausted));
        return {};
    }

    std::shared_ptr<PreparedLiveReplacement> prepared_replacement;
    if (replacement) {
        if (!channel->replacement) return fail(std::string("Live source editing channel is unavailable"));
        // Each track is checked before the graph is built, so one unavailable or exhausted track
        // refuses the whole design.
        for (const std::uint64_t track : channel->tracks) {
            switch (track_state(*channel->replacement, track)) {
                case TrackState::Unavailable: return fail(std::string("Audio track unavailable"));
                case TrackState::Exhausted: return fail(std::string("Audio generation identities exhausted"));
                case TrackState::Ready: break;
            }
        }
        ORRIN_ASSIGN_OR_RETURN(prepared_replacement,
                               prepare_new_graph(*channel->replacement, next.compiled, channel->tracks, binding,
                                                 effects, *channel->sound.effects(), channel->recorder));
    }
    std::shared_ptr<PreparedChain> prepared_chain;
    if (chain && effects != nullptr) {
        ORRIN_ASSIGN_OR_RETURN(prepared_chain, prepare_chain(*effects, next_effects, channel->recorder));
    }
    // Taken only after the builds succeed, so a failed preparation uses up no identity.
    const std::optional<std::uint64_t> request_id = s.take_request_id();
    if (!request_id) return fail(std::string(kIdentitiesExhausted));
    bool carries_effects = false;
    // A replacement without a binding takes the chain along with it. The move leaves
    // prepared_chain null, so the record below holds no separate chain and carries_effects notes
    // where it went.
    if (prepared_replacement && prepared_chain && !prepared_replacement->binding) {
        prepared_replacement->chain = std::move(prepared_chain);
        carries_effects = true;
    }
    *slot =
        PreparedDesign{std::move(prepared_chain), std::move(prepared_replacement), carries_effects, *request_id, next};
    return {};
}

}  // namespace orrin::service
