/*
 * Checks the editing session: how a sound is replaced, undone, redone, saved and kept within the
 * limits of its history. An edit goes from begin to a transaction, then through set_document or
 * replace_patch to a PreparedEdit, and then to commit, which accepts it only while the session
 * still has the revision and reservations the transaction was opened with. Commit, undo and redo
 * each move the revision on by one when they change the current document. Documents are compared
 * by digest throughout. The last test runs random steps on a session and on a small model side by
 * side, and compares the two after each step.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

constexpr std::uint64_t kDepth = 64;
// 128 MiB. An entry is charged for both its before and its after document.
constexpr std::uint64_t kBudget = 134'217'728;
constexpr std::string_view kSourcesText = "prepared source payloads have not been admitted to this resource pool";
constexpr std::string_view kPatchText = "compiled patch and document have not been admitted to this resource pool";

// Distinct sounds, made once: compiling is the slow part of these tests.
const std::vector<SoundDocument>& sounds() {
    // Built on the first call and never changed after, so references into it stay valid for the
    // whole run. The number in the name gives each sound its own digest. Tests may use indices 0
    // to 69; the depth test reaches 65.
    static const std::vector<SoundDocument> all = [] {
        std::vector<SoundDocument> out;
        for (int i = 0; i < 70; ++i) out.push_back(sound(small_patch("sound " + std::to_string(i))));
        return out;
    }();
    return all;
}

EditSession open_session(std::uint64_t depth = kDepth, std::uint64_t budget = kBudget) {
    // Each session opened here starts at sounds()[0], so committing that sound first would change
    // nothing.
    return EditSession::from_document(sounds()[0], depth, budget);
}

// Commits `document` in a transaction of its own.
Result<bool, AuthoringError> commit(EditSession& session, const SoundDocument& document,
                                    std::optional<std::uint64_t> merge_key = std::nullopt) {
    // A refusal while preparing is returned at once, so callers see errors from both stages in the
    // same Result. On success true means a new document became current, and false that there was
    // nothing to change.
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit edit, session.begin("Edit", merge_key).set_document(document));
    return session.commit(std::move(edit));
}

void expect_stale(const Result<bool, AuthoringError>& result) {
    // The assertion keeps error() from being called on a success. It leaves only this helper, so
    // the calling test goes on after a failure here.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), AuthoringError::Kind::StaleTransaction);
}

TEST(EditSession, OnlyTheFirstOfTwoTransactionsCommits) {
    EditSession session = open_session();
    EditTransaction first = session.begin("Authoring baseline");
    EditTransaction second = session.begin("Authoring baseline");
    EXPECT_TRUE(session.accepts(first));
    EXPECT_TRUE(second.is_current(session));
    // Nothing moved between the two begin calls, so both carry the same stamps and either one
    // could be committed.
    EXPECT_TRUE(first.same_stamps(second));
    PreparedEdit a = std::move(first).set_document(sounds()[1]).value();
    PreparedEdit b = std::move(second).set_document(sounds()[2]).value();
    // A preflight asks the same question as commit without using up the edit: b passes here, and
    // is stale once a has gone in.
    EXPECT_TRUE(session.commit_preflight(b).value());
    EXPECT_TRUE(session.commit(std::move(a)).value());
    EXPECT_FALSE(session.accepts(b));
    expect_stale(session.commit_preflight(b));
    expect_stale(session.commit(std::move(b)));
    EXPECT_EQ(session.current().digest(), sounds()[1].digest());
    EXPECT_EQ(session.revision(), 1u);

    // Undo and redo make every earlier transaction stale too.
    EditTransaction before_undo = session.begin("x");
    // The undo restores the older document but takes the revision from 1 to 2. The transaction
    // opened at 1 is therefore stale, although its session went back and not forward.
    ASSERT_TRUE(session.undo());
    expect_stale(session.commit(std::move(before_undo).set_document(sounds()[3]).value()));

    // Another session's transaction never fits.
    EditSession other = open_session();
    expect_stale(other.commit(session.begin("x").set_document(sounds()[3]).value()));
}

TEST(EditSession, CommitUndoRedo) {
    EditSession session = open_session();
    EXPECT_FALSE(session.undo_entry());
    EXPECT_FALSE(session.redo_entry());
    // On an empty history undo and redo return false and leave the revision at 0.
    EXPECT_FALSE(session.undo());
    EXPECT_FALSE(session.redo());
    EXPECT_EQ(session.revision(), 0u);

    ASSERT_TRUE(commit(session, sounds()[1]).value());
    EXPECT_EQ(session.undo_entry()->digest(), sounds()[0].digest());
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(session.current().digest(), sounds()[0].digest());
    EXPECT_EQ(session.redo_entry()->digest(), sounds()[1].digest());
    ASSERT_TRUE(session.redo());
    EXPECT_EQ(session.current().digest(), sounds()[1].digest());
    // Commit, undo and redo each count once: 1, 2, 3. The second undo and the commit below make 4
    // and 5, and the redo that finds nothing adds none.
    EXPECT_EQ(session.revision(), 3u);
    EXPECT_EQ(session.undo_history().size(), 1u);
    EXPECT_TRUE(session.redo_history().empty());
    // Undo and redo swap shared documents; nothing is compiled again.
    EXPECT_TRUE(session.current().patch().same_block(sounds()[1].patch()));

    // After an undo a commit clears the redo history.
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(commit(session, sounds()[2]).value());
    EXPECT_FALSE(session.redo());
    EXPECT_EQ(session.revision(), 5u);
}

TEST(EditSession, EntryKeysTravelBetweenTheHistoriesAndTheSavepointFollowsTheSound) {
    EditSession session = open_session();
    EXPECT_TRUE(session.is_at_savepoint());
    EXPECT_FALSE(session.newest_undo_key());
    EXPECT_FALSE(session.newest_redo_key());
    ASSERT_TRUE(commit(session, sounds()[1]).value());
    EXPECT_FALSE(session.is_at_savepoint());
    // Kept to follow one entry through both histories. same_block tests for the very same shared
    // key, not for an equal one.
    const auto key = session.newest_undo_key();
    ASSERT_TRUE(key);
    ASSERT_TRUE(session.undo());
    // The savepoint is tied to the sound and not to the revision: undoing to the opened sound
    // counts as saved again, even though the revision has risen twice.
    EXPECT_TRUE(session.is_at_savepoint());
    EXPECT_FALSE(session.newest_undo_key());
    ASSERT_TRUE(session.newest_redo_key());
    EXPECT_TRUE(session.newest_redo_key()->same_block(*key));
    ASSERT_TRUE(session.redo());
    EXPECT_TRUE(session.newest_undo_key()->same_block(*key));
    session.mark_saved();
    EXPECT_TRUE(session.is_at_savepoint());
}

TEST(EditSession, UnchangedDigestCommitsNothing) {
    EditSession session = open_session();
    // A document compiled anew from the same patch is the same sound.
    const SoundDocument same = sound(session.current().patch()->document);
    PreparedEdit edit = session.begin("Nothing").set_document(same).value();
    // The digest equals the current one, so the edit carries no document. Preflight and commit
    // then succeed with the value false, which is not an error.
    EXPECT_FALSE(edit.has_document());
    EXPECT_FALSE(session.commit_preflight(edit).value());
    EXPECT_FALSE(session.commit(std::move(edit)).value());
    EXPECT_EQ(session.revision(), 0u);
    EXPECT_TRUE(session.undo_history().empty());

    // Identities taken without a change still raise the session's
    // reservations, which makes other transactions stale.
    EditTransaction other = session.begin("Other");
    EditTransaction allocating = session.begin("Allocate");
    // The opened sound holds nodes 0 and 1.
    EXPECT_EQ(allocating.reservations().allocate(IdentityKind::Node).value(), 2u);
    // Copied now, because the transaction is moved away on the next line.
    const IdentityReservations raised = allocating.reservations();
    EXPECT_FALSE(session.commit(std::move(allocating).set_document(same).value()).value());
    EXPECT_EQ(session.reservations(), raised);
    EXPECT_EQ(session.revision(), 0u);
    // The revision is still 0, so the raised reservations alone make this transaction stale.
    // Otherwise it could hand out node 2 a second time.
    EXPECT_FALSE(session.accepts(other));
}

TEST(EditSession, MergeKeysMergeUntilSealed) {
    EditSession session = open_session();
    ASSERT_TRUE(commit(session, sounds()[1], 5).value());
    ASSERT_TRUE(commit(session, sounds()[2], 5).value());
    // The entries 0 to 1 and 1 to 2 became one entry from 0 to 2. Its after cost has to be that of
    // the new sound, or the budget would be reckoned on a document no longer held. The revision
    // still counts both commits.
    ASSERT_EQ(session.undo_history().size(), 1u);
    EXPECT_EQ(session.undo_history().newest().before.digest(), sounds()[0].digest());
    EXPECT_EQ(session.undo_history().newest().after.digest(), sounds()[2].digest());
    EXPECT_EQ(session.undo_history().newest().after_cost, sounds()[2].history_cost());
    EXPECT_EQ(session.revision(), 2u);
    // Another key, or none, starts a new entry.
    ASSERT_TRUE(commit(session, sounds()[3], 6).value());
    ASSERT_TRUE(commit(session, sounds()[4]).value());
    // The merged pair, the entry with key 6 and the one without a key.
    EXPECT_EQ(session.undo_history().size(), 3u);

    // Each step here closes the newest entry, so a later commit with the same key must not extend
    // it. The lambdas capture nothing and can therefore be held as plain function pointers.
    const struct {
        const char* name;
        void (*seal)(EditSession&);
    } sealers[] = {
        {"undo and redo",
         [](EditSession& s) {
             ASSERT_TRUE(s.undo());
             ASSERT_TRUE(s.redo());
         }},
        {"mark_saved", [](EditSession& s) { s.mark_saved(); }},
    };
    for (const auto& sealer : sealers) {
        EditSession s = open_session();
        ASSERT_TRUE(commit(s, sounds()[1], 5).value());
        sealer.seal(s);
        ASSERT_TRUE(commit(s, sounds()[2], 5).value());
        EXPECT_EQ(s.undo_history().size(), 2u) << sealer.name;
    }
    // While redo entries exist the key starts a new entry too.
    EditSession s = open_session();
    ASSERT_TRUE(commit(s, sounds()[1], 5).value());
    ASSERT_TRUE(commit(s, sounds()[2]).value());
    ASSERT_TRUE(s.undo());
    ASSERT_TRUE(commit(s, sounds()[3], 5).value());
    // The redone entry is gone, and the histories hold 0 to 1 and 1 to 3. Had the key merged,
    // there would be a single entry from 0 to 3.
    EXPECT_EQ(s.undo_history().size(), 2u);

    s.mark_saved();
    EXPECT_EQ(s.saved().digest(), sounds()[3].digest());
    // Three commits and an undo make 4; mark_saved adds nothing.
    EXPECT_EQ(s.revision(), 4u);
}

TEST(EditSession, DepthKeepsTheNewestEntries) {
    // Every sound costs at least 1 MiB, so 64 entries would pass a 128 MiB budget.
    EditSession session = open_session(kDepth, std::numeric_limits<std::uint64_t>::max());
    for (int i = 1; i <= 65; ++i) ASSERT_TRUE(commit(session, sounds()[i]).value());
    // 65 commits on a depth of 64 drop the oldest entry, 0 to 1, so the one from 1 to 2 is now
    // first.
    ASSERT_EQ(session.undo_history().size(), 64u);
    EXPECT_EQ(session.undo_history()[0].before.digest(), sounds()[1].digest());
    EXPECT_EQ(session.undo_history().newest().after.digest(), sounds()[65].digest());

    // With depth 0 no entry is kept, yet the commits still change the sound and the revision.
    // Depth limits what can be undone, not what can be edited.
    for (std::uint64_t depth : {0u, 1u}) {
        EditSession shallow = open_session(depth);
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(commit(shallow, sounds()[i]).value());
        EXPECT_EQ(shallow.undo_history().size(), depth);
        EXPECT_EQ(shallow.current().digest(), sounds()[3].digest());
        EXPECT_EQ(shallow.revision(), 3u);
    }
}

// Sounds whose history cost is exactly `cost`: a sample of the most frames
// that fit below it, then the name (two cost bytes per name byte) makes up
// the rest. Variants differ in sample values of the same text length.
std::vector<SoundDocument> sounds_costing(std::uint64_t cost, int count) {
    const auto patch_of = [](std::size_t frames, std::size_t name_bytes, int variant) {
        Patch p = small_patch(std::string(name_bytes, 'n'));
        synth::SampleSpec sample;
        sample.id = 1;
        sample.pcm.assign(frames, 0.25f);
        constexpr float kValues[] = {0.15f, 0.35f, 0.45f, 0.55f, 0.65f, 0.75f, 0.85f, 0.95f};
        // Two samples with eight values each give 64 distinct variants: variant 9 takes index 1
        // for both, so 0.35 and 0.35. From variant 64 on the sounds would repeat, and a commit of
        // a repeated neighbour could change nothing.
        sample.pcm[0] = kValues[variant % 8];
        sample.pcm[1] = kValues[variant / 8 % 8];
        p.samples.push_back(std::move(sample));
        return p;
    };
    const auto cost_of = [&](std::size_t frames) { return sound(patch_of(frames, 0, 0)).history_cost(); };
    // The search keeps low as a frame count that fits and high as one that does not, until they
    // are neighbours. low may not start below 2, because patch_of writes the first two samples.
    std::size_t low = 2;         // fits
    std::size_t high = 1 << 20;  // does not
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        (cost_of(mid) <= cost ? low : high) = mid;
    }
    // What is left is filled at two cost bytes per name byte, so it has to be even. An odd
    // remainder would end one byte short of the cost, which the check on each finished sound would
    // report.
    const std::uint64_t left = cost - cost_of(low);
    EXPECT_LE(left / 2, 128u);  // the longest patch name
    std::vector<SoundDocument> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(sound(patch_of(low, left / 2, i)));
        EXPECT_EQ(out.back().history_cost(), cost);
    }
    return out;
}

TEST(EditSession, BudgetKeepsWhatFits) {
    constexpr std::uint64_t kThreeMiB = 3 * 1'048'576;
    const std::vector<SoundDocument> big = sounds_costing(kThreeMiB, 24);
    EditSession session = EditSession::from_document(big[0], kDepth, kBudget);
    for (int i = 1; i < 24; ++i) ASSERT_TRUE(commit(session, big[i]).value());
    // Each entry costs 3 + 3 = 6 MiB, and 21 of them make 126 MiB; a 22nd would need 132, over the
    // 128 allowed. So of 23 commits the oldest two are dropped, well before the depth of 64
    // matters.
    ASSERT_EQ(session.undo_history().size(), 21u);
    EXPECT_EQ(session.undo_history()[0].total_cost, 2 * kThreeMiB);
    EXPECT_EQ(session.undo_history().newest().after.digest(), big[23].digest());

    // An entry that alone exceeds the budget is not kept, but its document is current.
    EditSession tight = EditSession::from_document(sounds()[0], kDepth, 2 * sounds()[0].history_cost() - 1);
    // The names "sound 0" and "sound 1" are equally long, and the budget is one byte less than two
    // such sounds cost. The entry is dropped, so this commit cannot be undone.
    ASSERT_TRUE(commit(tight, sounds()[1]).value());
    EXPECT_TRUE(tight.undo_history().empty());
    EXPECT_EQ(tight.current().digest(), sounds()[1].digest());
    EXPECT_FALSE(tight.undo());
}

TEST(EditSession, RevisionExhaustion) {
    EditSession session = open_session();
    ASSERT_TRUE(commit(session, sounds()[1]).value());
    EXPECT_EQ(session.next_revision().value(), session.revision() + 1);
    // Puts the counter at its end directly, since no test could commit that often. The one entry
    // made above stays in the undo history, so the undo below returns false for want of a revision
    // and not of an entry.
    session.set_revision_for_testing(EditSession::kRevisionExhausted);
    EXPECT_EQ(session.next_revision().error().message(), "sound design: revision identities exhausted");
    EXPECT_FALSE(session.undo());
    EXPECT_FALSE(session.redo());
    const auto refused = commit(session, sounds()[2]);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "sound design: revision identities exhausted");
    // The refused commit left the current sound in place.
    EXPECT_EQ(session.current().digest(), sounds()[1].digest());
    // Without a document a commit still goes through.
    EXPECT_FALSE(commit(session, sounds()[1]).value());

    const EditTransaction open = session.begin("Open");
    const PreparedEdit changed = session.begin("Changed").set_document(sounds()[2]).value();
    // Following an edit that carries a document needs the revision its commit would take, so
    // exhaustion already shows here, before any commit.
    EXPECT_EQ(open.follow_up(changed).error().message(), "sound design: revision identities exhausted");
}

TEST(EditSession, FollowUpIsAcceptedAfterTheCommit) {
    EditSession session = open_session();
    const EditTransaction panel = session.begin("Authoring baseline");
    EditTransaction change = session.begin("Change");
    ASSERT_TRUE(change.reservations().allocate(IdentityKind::Node));
    PreparedEdit edit = std::move(change).set_document(sounds()[1]).value();
    // Made before the commit, with the stamps the session will have after it: the next revision
    // and the reservations with the allocated node. It keeps the label of panel and takes the
    // document of the edit.
    const EditTransaction next = panel.follow_up(edit).value();
    EXPECT_EQ(next.label(), "Authoring baseline");
    ASSERT_TRUE(session.commit(std::move(edit)).value());
    EXPECT_TRUE(session.accepts(next));
    // The original stays at the old stamps; follow_up returns a new transaction and does not move
    // the old one on.
    EXPECT_FALSE(session.accepts(panel));
    EXPECT_EQ(next.document()->digest(), sounds()[1].digest());

    // Without a document: a copy whose reservations hold the allocations.
    EditTransaction allocating = session.begin("Allocate");
    ASSERT_TRUE(allocating.reservations().allocate(IdentityKind::Effect));
    // The current sound again, so there is no document, but the edit still carries the effect
    // number taken above.
    const PreparedEdit nothing = std::move(allocating).set_document(session.current()).value();
    const EditTransaction same = next.follow_up(nothing).value();
    // An edit without a document takes no revision, so the follow-up stays at the same one and
    // differs only in its reservations.
    EXPECT_EQ(same.opened_revision(), next.opened_revision());
    EXPECT_EQ(same.reservations().effect, nothing.reservations().effect);

    // Another session's edit is of another origin.
    EditSession other = open_session();
    const auto foreign = next.follow_up(other.begin("x").set_document(sounds()[2]).value());
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().kind(), AuthoringError::Kind::StaleTransaction);
}

TEST(EditSession, AllocationHistoryOwnership) {
    const AllocationHistoryHandle history(std::nullopt,
                                          AllocationHistory{dsp::SynthesisBudget(dsp::kEngineResourceLimits), 1});
    // Made from the same limits as the owner in the history, so the refusals below show that equal
    // limits are not enough: it has to be that very budget.
    const dsp::SynthesisBudget stranger(dsp::kEngineResourceLimits);
    Patch with_table = small_patch("table");
    with_table.wavetables.push_back(synth::WavetableSpec{4, {std::vector<float>(256, 0.5f)}});

    // Turns either outcome into text, so that each row below is a single comparison. It is generic
    // because the calls return results with different value types.
    const auto refusal = [](const auto& result) -> std::string {
        if (result) return "accepted";
        EXPECT_EQ(result.error().kind(), AuthoringError::Kind::Patch);
        return result.error().message();
    };
    const auto open_with = [&](CompiledPatchHandle program) {
        return refusal(EditSession::open_with_history(document_digest_of(std::move(program)).value(), kDepth, kBudget,
                                                      IdentityReservations::fresh(), history));
    };
    // A program is accepted when it was compiled for the owner of the history and with the
    // history's number, 1. Another owner, no owner or the number 2 is refused. If the patch has a
    // wavetable the sources are reported first, so the same mismatch gives the sources text
    // instead of the patch text.
    EXPECT_EQ(open_with(compiled(small_patch(), &history->owner, 1)), "accepted");
    EXPECT_EQ(open_with(compiled(small_patch(), &stranger, 1)), kPatchText);
    EXPECT_EQ(open_with(compiled(small_patch(), nullptr, 1)), kPatchText);
    EXPECT_EQ(open_with(compiled(small_patch(), &history->owner, 2)), kPatchText);
    EXPECT_EQ(open_with(compiled(with_table, &history->owner, 2)), kSourcesText);
    EXPECT_EQ(open_with(compiled(with_table, &stranger, 1)), kSourcesText);
    EXPECT_EQ(open_with(compiled(with_table, &history->owner, 1)), "accepted");

    const auto open_compiled = [&](CompiledPatchHandle program) {
        return refusal(
            EditSession::open_compiled(std::move(program), kDepth, kBudget, IdentityReservations::fresh(), history));
    };
    // Here a program without an owner is accepted, which the calls above refuse, but its number
    // still has to match.
    EXPECT_EQ(open_compiled(compiled(with_table, nullptr, 1)), "accepted");
    EXPECT_EQ(open_compiled(compiled(small_patch(), nullptr, 2)), kPatchText);
    EXPECT_EQ(open_compiled(compiled(with_table, nullptr, 2)), kSourcesText);
    // Without a history nothing is checked.
    EXPECT_TRUE(EditSession::open_compiled(compiled(with_table, nullptr, 2), kDepth, kBudget,
                                           IdentityReservations::fresh(), std::nullopt));

    // Opening compiles against the history, and so do the transaction's replacements.
    EditSession session =
        EditSession::open(small_patch(), kDepth, kBudget, IdentityReservations::fresh(), history).value();
    EXPECT_EQ(ownership_status(*session.current().patch(), *history), 5u);
    PreparedEdit replaced = session.begin("Replace").replace_patch(with_table).value();
    EXPECT_TRUE(session.commit(std::move(replaced)).value());
    // The replacement brought in wavetable 4, so the next one to hand out is 5.
    EXPECT_EQ(session.reservations().wavetable, 5u);
    // This sound was compiled apart from the history, and is turned away already at set_document,
    // before there is an edit to commit.
    EXPECT_EQ(refusal(session.begin("Foreign").set_document(sound(small_patch("foreign")))), kPatchText);
    EXPECT_EQ(refusal(session.commit_preflight(session.begin("Same").set_document(session.current()).value())),
              "accepted");
}

// A model of the session: revision, current digest and the digests of both histories.
struct Model {
    // before and after are indices into sounds(), which stand for the documents. The back of each
    // vector is its newest entry.
    struct Entry {
        std::optional<std::uint64_t> key;
        int before;
        int after;
    };
    std::uint64_t revision = 0;
    int current = 0;
    std::vector<Entry> undo;
    std::vector<Entry> redo;
    // Small, so that 200 random steps overrun it often and the dropping of old entries is
    // exercised. The session under test is opened with the same depth.
    std::uint64_t depth = 5;

    bool commit(int next, std::optional<std::uint64_t> key) {
        if (next == current) return false;
        // Worked out before redo is cleared, because a waiting redo entry rules merging out. The
        // leading test of key matters too: two empty keys compare equal, and unkeyed commits would
        // merge without it.
        const bool merges = key && redo.empty() && !undo.empty() && undo.back().key == key;
        redo.clear();
        if (merges) {
            // Only the end of the entry moves. Committing 1 and then 0 with one key from sound 0
            // leaves an entry from 0 to 0, which is kept and still counts as a step to undo.
            undo.back().after = next;
        } else {
            undo.push_back({key, current, next});
        }
        while (undo.size() > depth) undo.erase(undo.begin());
        current = next;
        ++revision;
        return true;
    }
    bool undo_step() {
        if (undo.empty()) return false;
        redo.push_back(undo.back());
        undo.pop_back();
        // Read from redo, where the entry has just gone; it is no longer in undo.
        current = redo.back().before;
        // The entry now on top is closed, so that a later commit with its key starts a new one.
        if (!undo.empty()) undo.back().key.reset();
        ++revision;
        return true;
    }
    bool redo_step() {
        if (redo.empty()) return false;
        undo.push_back(redo.back());
        redo.pop_back();
        // A redone entry comes back without its key, so it cannot be extended either.
        undo.back().key.reset();
        current = undo.back().after;
        ++revision;
        return true;
    }
    void mark_saved() {
        // Only the newest entry is closed, since commits merge into no other; older ones keep
        // their keys. The revision does not move.
        if (!undo.empty()) undo.back().key.reset();
    }
};

TEST(EditSession, RandomSequencesMatchAModel) {
    // A fixed seed makes each run take the same steps, so a failure can be repeated.
    std::mt19937 random(88);
    const auto digest_of = [](int i) { return sounds()[i].digest(); };
    for (int run = 0; run < 20; ++run) {
        Model model;
        EditSession session = open_session(model.depth, kBudget);
        std::optional<EditTransaction> held;
        for (int step = 0; step < 200; ++step) {
            switch (random() % 6) {
                case 0:
                case 1: {
                    // Six sounds are few enough that the current one is often drawn, which tests
                    // the commit that changes nothing. Likewise the key is absent half the time
                    // and otherwise 0 or 1, so merges are frequent.
                    const int next = static_cast<int>(random() % 6);
                    const std::optional<std::uint64_t> key =
                        random() % 2 ? std::optional<std::uint64_t>(random() % 2) : std::nullopt;
                    EXPECT_EQ(commit(session, sounds()[next], key).value(), model.commit(next, key));
                    break;
                }
                case 2: EXPECT_EQ(session.undo(), model.undo_step()); break;
                case 3: EXPECT_EQ(session.redo(), model.redo_step()); break;
                case 4:
                    session.mark_saved();
                    model.mark_saved();
                    break;
                case 5:
                    // A transaction held across other steps commits only when nothing moved.
                    if (!held) {
                        held = session.begin("Held");
                        break;
                    }
                    // These variables are initialized without braces around the case, so another
                    // case label after this one would not compile. Keep case 5 last or give it a
                    // block.
                    const int next = static_cast<int>(random() % 6);
                    // Asked before the commit, since the commit moves the transaction away and may
                    // change the session. The answer decides which outcome is expected.
                    const bool current = session.accepts(*held);
                    auto result = session.commit(std::move(*held).set_document(sounds()[next]).value());
                    // Moving from the value leaves the optional engaged. Without the reset the
                    // next case 5 would commit a moved-from transaction instead of opening a new
                    // one.
                    held.reset();
                    if (current) {
                        EXPECT_EQ(result.value(), model.commit(next, std::nullopt));
                    } else {
                        expect_stale(result);
                    }
                    break;
            }
            // The assertions end the test at the first difference, as each later step would only
            // build on it.
            ASSERT_EQ(session.revision(), model.revision);
            ASSERT_EQ(session.current().digest(), digest_of(model.current));
            ASSERT_EQ(session.undo_history().size(), model.undo.size());
            ASSERT_EQ(session.redo_history().size(), model.redo.size());
            for (std::size_t i = 0; i < model.undo.size(); ++i) {
                // Index 0 is the oldest entry on both sides, so the positions match without
                // reordering.
                const HistoryEntry& e = session.undo_history()[i];
                ASSERT_EQ(e.before.digest(), digest_of(model.undo[i].before));
                ASSERT_EQ(e.after.digest(), digest_of(model.undo[i].after));
                ASSERT_EQ(e.merge_key, model.undo[i].key);
            }
            for (std::size_t i = 0; i < model.redo.size(); ++i) {
                ASSERT_EQ(session.redo_history()[i].before.digest(), digest_of(model.redo[i].before));
                ASSERT_EQ(session.redo_history()[i].after.digest(), digest_of(model.redo[i].after));
            }
        }
    }
}

}  // namespace
}  // namespace orrin::sound_design
