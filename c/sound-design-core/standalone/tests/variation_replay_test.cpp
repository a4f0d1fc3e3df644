/*
 * Tests restoring a saved variation into another session, where its nodes get new ids, and
 * generating the same batch there again. A restore yields an edit to commit, a follow-up
 * transaction valid after that commit, and a binding holding the restored sound, the renumbered
 * request and the map from authored to restored ids. Resampling needs the binding and a
 * transaction that still matches it. The tests check the id map, the repeated results, what ends a
 * binding, and a second round of saving and restoring.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"
#include "variation_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

std::string refusal(const auto& result) { return result ? std::string("accepted") : result.error().message(); }

// A design session whose next node identity is `next_node`.
EditSession design(std::uint64_t next_node) {
    IdentityReservations reservations = IdentityReservations::fresh();
    // A value below the ids already in use is raised when the session opens: the small patch holds
    // nodes 0 to 2, so asking for 1 yields 3.
    reservations.node = next_node;
    return EditSession::open(small_patch("design", 2), 64, 134'217'728, reservations, std::nullopt).value();
}

// The authored batch, its kept candidate saved, and a design that restored it.
struct Restored {
    // Members are initialised in the order declared, and each one uses those above it. The bound
    // transaction must stay last, because the constructor restores into session from saved.
    EditSession authored = variation_session();
    VariationBatch batch = generate_variation_batch(authored.begin("Vary"), variation_request()).value();
    SavedVariation saved = build_variation_recipe(apply_variation_candidate(batch, 3).value()).value();
    EditSession session = design(10);
    BoundTransaction bound;

    Restored() : bound(restore(session, saved, true)) {}

    static BoundTransaction restore(EditSession& into, const SavedVariation& saved, bool fresh) {
        // With fresh set, nodes receive new ids from the receiving session; without it, the ids
        // recorded in the saved replay are used again.
        RestoredVariation r = restore_variation_replay(saved, into.begin("Restore"), fresh).value();
        // The commit must come before the check below: the follow-up transaction refers to the
        // state that this edit creates. The edit is moved out here, and the other parts of r are
        // moved into the return value.
        EXPECT_TRUE(into.commit(std::move(r.edit)).value());
        EXPECT_TRUE(into.accepts(r.follow_up));
        return BoundTransaction{std::move(r.follow_up), std::move(r.binding)};
    }
};

TEST(VariationReplay, CorrespondenceMustBeATotalOrderedBijectionKeepingTheInput) {
    const SoundDocument plain = sound(variation_patch());
    const SoundDocument echoed = sound(variation_patch(), echo_effects());
    // Authored ids on the left, restored ids on the right. Both sides rise together, and authored
    // id 3 is absent because the patch has no such node.
    const IdentityMap nodes = {{0, 10}, {1, 11}, {2, 12}, {4, 13}, {5, 14}};
    struct Case {
        IdentityMap nodes;
        IdentityMap effects;
        const SoundDocument* sound;
        std::string expected;
    };
    // Each node of the sound must appear once, with distinct, rising, nonzero targets and no extra
    // entries. Effect 0 is held to a stricter rule: it must map to itself, so {0, 3} gets the
    // anchor message.
    const std::string bijection = "sound design: replay correspondence is not a total ordered bijection";
    const std::string anchor = "sound design: replay correspondence changes the stereo Input anchor";
    // clang-format off
    const std::vector<Case> cases = {
        {nodes, {{0, 0}}, &plain, "accepted"},
        {nodes, {{0, 0}, {1, 7}}, &echoed, "accepted"},
        {{{0, 10}, {1, 11}, {2, 12}, {4, 13}}, {{0, 0}}, &plain, bijection},                     // omits node 5
        {{{0, 10}, {1, 11}, {2, 12}, {4, 12}, {5, 14}}, {{0, 0}}, &plain, bijection},             // two onto one
        {{{0, 14}, {1, 13}, {2, 12}, {4, 11}, {5, 10}}, {{0, 0}}, &plain, bijection},             // reversed
        {{{0, 0}, {1, 11}, {2, 12}, {4, 13}, {5, 14}}, {{0, 0}}, &plain, bijection},              // onto 0
        {{{0, 10}, {1, 11}, {2, 12}, {4, 13}, {5, 14}, {6, 15}}, {{0, 0}}, &plain, bijection},    // one too many
        {nodes, {{0, 3}}, &plain, anchor},
        {nodes, {{0, 1}, {1, 2}}, &echoed, anchor},
    };
    // clang-format on
    for (const Case& c : cases) {
        Correspondence correspondence;
        correspondence.nodes = c.nodes;
        correspondence.effects = c.effects;
        EXPECT_EQ(refusal(apply_correspondence(correspondence, *c.sound, *c.sound, std::nullopt)), c.expected);
    }
}

TEST(VariationReplay, FreshRestoreNumbersNodesInOrderAndRaisesTheSchema) {
    // Runs once with a free starting id and once with an id the design already uses.
    for (const std::uint64_t next : {std::uint64_t{10}, std::uint64_t{1}}) {
        const Restored r;
        EditSession session = design(next);
        // The design's own nodes 0..2 are taken already.
        const auto first = static_cast<std::uint32_t>(session.reservations().node);
        EXPECT_EQ(first, next == 10 ? 10u : 3u);
        const BoundTransaction bound = Restored::restore(session, r.saved, true);
        const synth::Patch& patch = session.current().patch()->document;
        std::vector<std::uint32_t> ids, stochastic;
        for (const auto& n : patch.nodes) {
            ids.push_back(n.id.value);
            // A missing identity is recorded as 99, which the comparison below would reject, so
            // each node must carry one.
            stochastic.push_back(n.stochastic_identity.value_or(99));
        }
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{first, first + 1, first + 2, first + 3, first + 4}));
        // The restored nodes keep their authored ids as stochastic identities. Authored node 4
        // becomes first + 3 but still has identity 4.
        EXPECT_EQ(stochastic, (std::vector<std::uint32_t>{0, 1, 2, 4, 5}));
        EXPECT_EQ(patch.schema_version, next == 10 ? 29u : 28u);
        // The first cable was authored from node 1, the second node in order, so it now starts at
        // first + 1.
        EXPECT_EQ(patch.cables.front().from.node.value, first + 1);
        EXPECT_EQ(session.current().digest(), bound.binding->restored.digest());
        // Five nodes were added, so the next free id is 15 when numbering started at 10 and 8 when
        // it started at 3.
        EXPECT_EQ(session.reservations().node, first + 5);
        EXPECT_EQ(bound.binding->candidate, 3u);
        EXPECT_EQ(bound.binding->bound_request.targets[0].key.node.value, first + 3);  // the ladder, authored 4
    }
}

TEST(VariationReplay, ResamplingReproducesTheOriginalBatchRenumbered) {
    const Restored r;
    const ReplayBinding& binding = *r.bound.binding;
    const VariationBatch batch = resample_variation(r.bound, r.bound.transaction, binding.bound_request).value();
    ASSERT_EQ(batch.candidates.size(), r.batch.candidates.size());
    for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
        // The expected document is the original candidate with its nodes renumbered. Resampling in
        // the new session must agree with generating first and renumbering afterwards.
        const SoundDocument expected =
            apply_correspondence(binding.correspondence, r.batch.candidates[i].document, binding.restored, std::nullopt)
                .value();
        EXPECT_EQ(batch.candidates[i].document.digest(), expected.digest()) << i;
        ASSERT_EQ(batch.candidates[i].changes.size(), r.batch.candidates[i].changes.size());
        for (std::size_t c = 0; c < batch.candidates[i].changes.size(); ++c) {
            const auto& original = r.batch.candidates[i].changes[c];
            // Matching by position works because the id map is ascending, so sorting by node gives
            // the same order before and after renumbering.
            EXPECT_EQ(batch.candidates[i].changes[c].key.node.value,
                      binding.correspondence.nodes.at(original.key.node.value));
            // A draw hashes the node id, so equal values show that resampling draws with the
            // authored ids, not the restored ones.
            EXPECT_EQ(batch.candidates[i].changes[c].value, original.value);
        }
    }
    ASSERT_TRUE(batch.origin && batch.replay_source);
    // The origin keeps the authored sound and request, so a result can still be traced to them
    // after renumbering.
    EXPECT_EQ(batch.origin->document.digest(), r.authored.current().digest());
    EXPECT_TRUE(same_request(*batch.origin->request, variation_request()));

    // A target on a node the binding does not know is outside its form.
    VariationRequest stranger = binding.bound_request;
    // No node has id 99 in the map, so there is no authored id to draw with and the request is
    // refused.
    stranger.targets[0].key.node.value = 99;
    EXPECT_EQ(refusal(resample_variation(r.bound, r.bound.transaction, stranger)),
              "variation target ParameterKey { node: NodeId(99), parameter: Cutoff }: parameter is outside the bound "
              "replay form");
}

TEST(VariationReplay, EditingTheRestoredSoundEndsTheBinding) {
    Restored r;
    synth::Patch edited = r.session.current().patch()->document;
    // Renaming the patch is enough: the current sound no longer equals the restored baseline, even
    // though no node or parameter changed.
    edited.name = "edited";
    ASSERT_TRUE(r.session.commit(r.session.begin("Edit").replace_patch(edited).value()).value());
    const EditTransaction now = r.session.begin("Vary");
    EXPECT_EQ(refusal(check_replay_binding(r.bound, now)),
              "variation: replay baseline changed; restore it before generating");
    EXPECT_EQ(refusal(resample_variation(r.bound, now, r.bound.binding->bound_request)),
              "variation: replay baseline changed; restore it before generating");
    // Undoing the edit brings the baseline back, but the bound transaction is stale.
    ASSERT_TRUE(r.session.undo());
    const EditTransaction back = r.session.begin("Vary");
    // The sound and reservations match again, so this check passes. Resampling also compares the
    // transaction, and the one in r.bound was taken before the edit, so it reports stale. Binding
    // the history to the new transaction is accepted.
    EXPECT_EQ(refusal(check_replay_binding(r.bound, back)), "accepted");
    EXPECT_EQ(refusal(resample_variation(r.bound, back, r.bound.binding->bound_request)),
              AuthoringError::stale().message());
    EXPECT_EQ(refusal(bind_replay_history(r.bound, back)), "accepted");

    // The same sound in a session that never took the design's sample identities.
    IdentityReservations taken = IdentityReservations::fresh();
    // Raises the sample reservation above that of a fresh session, so that the restored binding
    // depends on it.
    taken.sample = 9;
    EditSession with_samples = EditSession::open(small_patch("design", 2), 64, 1 << 20, taken, std::nullopt).value();
    const BoundTransaction bound = Restored::restore(with_samples, r.saved, true);
    // Opened from the restored document, so the sound matches and the baseline check passes. Its
    // reservations do not include the reserved samples, which leaves the allocation history as the
    // reason to refuse.
    const EditSession elsewhere = EditSession::from_document(bound.binding->restored, 64, 1 << 20);
    EXPECT_EQ(refusal(check_replay_binding(bound, elsewhere.begin("Vary"))),
              "variation: replay allocation history is missing");
}

TEST(VariationReplay, ASavedResampledCandidateRestoresToTheSameDigests) {
    const Restored r;
    const VariationBatch batch =
        resample_variation(r.bound, r.bound.transaction, r.bound.binding->bound_request).value();
    const AppliedCandidate applied = apply_variation_candidate(batch, 6).value();
    const PresetDocument preset = preset_with_recipe(Metadata{"Resampled", "", {}, false}, applied).value();
    // The candidate comes from a resampled batch, so its recipe carries replay data, unlike one
    // from a batch generated directly.
    ASSERT_TRUE(preset.recipe() && preset.recipe()->replay);
    const std::string bytes = encode_preset(preset).value();
    const PresetDocument decoded = decode_preset(bytes).value();
    // Replay data raises the preset to version 3.
    EXPECT_EQ(decoded.version(), 3u);
    EXPECT_EQ(decoded.sound().digest(), applied.document.digest());
    EXPECT_EQ(saved_recipe_candidate(decoded.recipe()->recipe).value(), 6u);

    // Restored through the saved replay in another design: the same identities and candidates.
    EditSession other = design(10);
    // Passing false takes the ids from the saved replay, so the restored sound must have the same
    // digest as the first restore, not merely the same shape.
    const BoundTransaction again = Restored::restore(other, *decoded.recipe(), false);
    EXPECT_EQ(again.binding->restored.digest(), r.bound.binding->restored.digest());
    const VariationBatch resampled = resample_variation(again, again.transaction, again.binding->bound_request).value();
    for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
        // Going through the file a second time must not shift the draws: each candidate has to
        // match the batch made before saving.
        EXPECT_EQ(resampled.candidates[i].document.digest(), batch.candidates[i].document.digest()) << i;
    }

    // A replay whose baseline is not what its correspondence makes of the recipe is refused.
    SavedVariation tampered = *decoded.recipe();
    ReplayWire wire = read_replay_wire(*tampered.replay).value();
    // The last pair, authored 5 to restored 14, now points to 15. The map is still rising and
    // one-to-one, so the bijection check cannot catch it; only comparing the renumbered baseline
    // with the recorded one does.
    wire.remap.nodes.back().second += 1;
    // The saved variation holds its replay as JSON, so the changed record has to be written back
    // before it takes effect.
    tampered.replay = wire.to_json();
    EditSession third = design(10);
    EXPECT_EQ(refusal(restore_variation_replay(tampered, third.begin("Restore"), false)),
              "sound design: replay correspondence does not match its authored baseline");
}

}  // namespace
}  // namespace orrin::sound_design
