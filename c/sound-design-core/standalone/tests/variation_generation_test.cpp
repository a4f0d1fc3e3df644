/*
 * Checks how a variation request becomes a batch of candidate sounds and how one candidate is
 * taken from it. A transaction begun on a session supplies the baseline; validation turns the
 * request into sorted, resolved targets, and generation draws a value per candidate and target and
 * compiles the result. The draw is a pure function of the seed, candidate number, node and
 * parameter name, which is what makes batches repeatable. Results are flattened to strings so that
 * refusals, bit patterns and digests can be compared exactly. The last tests cover the memory
 * budgets that can refuse a batch.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "orrin/sound_design/variation/generation/candidates.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/project/document/sha256.hpp"
#include "variation_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

// Writes the high half of each byte first, in lowercase: the byte 0xbe becomes "be". A SHA-256
// digest gives 64 characters, the form of the golden values below.
std::string digest_hex(const Digest& d) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : d) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Maps success to the word "accepted" so that passing and refused requests can share one expected
// column.
std::string failure(const Result<std::vector<ResolvedTarget>, VariationError>& result) {
    return result ? std::string("accepted") : result.error().message();
}

// Some rows break several rules at once, or a later one as well, and so fix which check speaks
// first. The first row has a bad version, amount, count and target list, yet only the version is
// reported. The row with 200 copies of one target is refused for its count, not as a duplicate.
TEST(VariationRequestCheck, RefusalsInCheckOrder) {
    const EditSession session = variation_session();
    const EditTransaction tx = session.begin("Vary");
    // Each case starts from a new valid request, so the outcome depends only on what its lambda
    // changes.
    const auto with = [](auto change) {
        VariationRequest r = variation_request();
        change(r);
        return r;
    };
    // Shared by the rows that test cutoff bounds on node 4. The upper limit follows the sample
    // rate: at 8000 Hz a maximum of 3600 passes and 3600.5 is refused.
    const std::string bounds =
        "variation target ParameterKey { node: NodeId(4), parameter: Cutoff }: bounds must be finite, ordered and "
        "inside the physical range at the selected rate";
    struct Case {
        VariationRequest request;
        std::string expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {with([](auto& r) { r.version = 2; r.amount = NAN; r.candidates = 0; r.targets.clear(); }),
         "variation: unsupported variation version"},
        {with([](auto& r) { r.amount = 1.0000001f; }), "variation: amount must be finite and within 0..1"},
        {with([](auto& r) { r.amount = NAN; }), "variation: amount must be finite and within 0..1"},
        {with([](auto& r) { r.amount = -0.25f; }), "variation: amount must be finite and within 0..1"},
        {with([](auto& r) { r.amount = 0.0f; }), "accepted"},
        {with([](auto& r) { r.amount = 1.0f; }), "accepted"},
        {with([](auto& r) { r.candidates = 0; }), "variation: candidate count must be within 1..8"},
        {with([](auto& r) { r.candidates = 9; }), "variation: candidate count must be within 1..8"},
        {with([](auto& r) { r.candidates = 1; }), "accepted"},
        {with([](auto& r) { r.sample_rate = 7999; }), "variation: sample rate must be within 8000..384000 Hz"},
        {with([](auto& r) { r.sample_rate = 384'001; }), "variation: sample rate must be within 8000..384000 Hz"},
        {with([](auto& r) { r.sample_rate = 384'000; }), "accepted"},
        {with([](auto& r) { r.targets.clear(); }), "variation: select at least one parameter"},
        {with([](auto& r) { r.targets.assign(200, r.targets[0]); }),
         "variation: target count exceeds the captured parameter registry"},
        {with([](auto& r) { r.sample_rate = 8000; r.targets = {target(4, ParameterCode::Cutoff, 20.0f, 3600.0f)}; }),
         "accepted"},
        {with([](auto& r) { r.sample_rate = 8000; r.targets = {target(4, ParameterCode::Cutoff, 20.0f, 3600.5f)}; }),
         bounds},
        {with([](auto& r) { r.targets = {target(4, ParameterCode::Cutoff, 500.0f, 400.0f)}; }), bounds},
        {with([](auto& r) { r.targets = {target(4, ParameterCode::Cutoff, 10.0f, 400.0f)}; }), bounds},
        {with([](auto& r) { r.targets = {target(4, ParameterCode::Cutoff, INFINITY, INFINITY)}; }), bounds},
        {with([](auto& r) { r.targets = {target(4, ParameterCode::Cutoff, 1200.0f, 1200.0f)}; }), "accepted"},
        {with([](auto& r) { r.targets = {target(2, ParameterCode::RandomSeed, 1.0f, 4.5f)}; }),
         "variation target ParameterKey { node: NodeId(2), parameter: RandomSeed }: integer controls require integer "
         "bounds"},
        {with([](auto& r) { r.targets = {target(2, ParameterCode::RandomSeed, 1.0f, 4.0f)}; r.amount = 1.0f; }),
         "accepted"},
        {with([](auto& r) { r.targets = {target(1, ParameterCode::Fine, 0.0f, 5.0f)}; }),
         "variation target ParameterKey { node: NodeId(1), parameter: Fine }: the baseline must be inside the bounds "
         "when amount is below 1"},
        {with([](auto& r) { r.targets = {target(1, ParameterCode::Fine, 0.0f, 5.0f)}; r.amount = 1.0f; }), "accepted"},
        {with([](auto& r) { r.targets = {target(3, ParameterCode::Fine, 0.0f, 5.0f)}; }),
         "variation target ParameterKey { node: NodeId(3), parameter: Fine }: module does not exist"},
        {with([](auto& r) { r.targets = {target(1, ParameterCode::Cutoff, 0.0f, 5.0f)}; }),
         "variation target ParameterKey { node: NodeId(1), parameter: Cutoff }: parameter does not exist"},
        // Duplicates only once every target resolved: the later bad target wins.
        {with([](auto& r) { r.targets.push_back(r.targets[0]); }), "variation: duplicate variation target"},
        {with([](auto& r) { r.targets.push_back(r.targets[0]); r.targets.push_back(target(9, ParameterCode::Fine, 0, 1)); }),
         "variation target ParameterKey { node: NodeId(9), parameter: Fine }: module does not exist"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // One transaction serves every case, since validation only reads it. Fine shows the
        // baseline rule: bounds of 0 to 5 leave out the stored 10, so they are refused at the
        // fixture's amount of 0.5 and accepted at 1.
        EXPECT_EQ(failure(validate_variation_request(c.request, tx)), c.expected);
    }
}

TEST(VariationRequestCheck, ResolvesSortedWithBaselines) {
    const EditSession session = variation_session();
    const auto resolved = validate_variation_request(variation_request(), session.begin("Vary")).value();
    std::vector<std::string> order;
    for (const auto& t : resolved) order.push_back(std::to_string(t.key.node.value) + " " + t.name);
    // The request lists nodes 4, 1, 2, 5, 4; the resolved list comes back by rising node id, with
    // both parameters of node 4 together. The checks below index into this sorted order.
    EXPECT_EQ(order, (std::vector<std::string>{"1 fine", "2 random_seed", "4 cutoff", "4 resonance", "5 gain"}));
    EXPECT_EQ(resolved[0].baseline, synth::MappingValue::binary32(10.0f));    // stored
    EXPECT_EQ(resolved[2].baseline, synth::MappingValue::binary32(1200.0f));  // the default
    EXPECT_EQ(resolved[4].baseline, synth::MappingValue::binary32(0.75f));
    // node_index is the position in the patch, not the id: node 4 sits at position 3 because id 3
    // is unused.
    EXPECT_EQ(resolved[2].node_index, 3u);

    // A node storing binary64 gives wide baselines, stored or default, and wide values.
    const EditSession wide = variation_session(variation_patch(true));
    const auto widened = validate_variation_request(variation_request(), wide.begin("Vary")).value();
    // The fixture stores 10 as binary32 even in the wide patch, and the resolved baseline is still
    // binary64. Ten is exact in both, so widening does not alter it.
    EXPECT_EQ(widened[0].baseline, synth::MappingValue::binary64(10.0));
    EXPECT_EQ(widened[2].baseline, synth::MappingValue::binary64(1200.0));
    const VariationBatch batch = generate_variation_batch(wide.begin("Vary"), variation_request(2)).value();
    for (const auto& c : batch.candidates) {
        for (const auto& change : c.changes) EXPECT_TRUE(change.value.is_binary64());
    }
}

// Candidates, changes and digests as comparable text.
std::string batch_text(const VariationBatch& batch) {
    // Gives one line per candidate: the document digest, then node:parameter=bits for each change
    // in batch order.
    std::string out;
    for (const auto& c : batch.candidates) {
        out += digest_hex(c.document.digest());
        for (const auto& ch : c.changes) {
            // Compares the bits of the widened value as an integer. Printing the double with
            // std::to_string would keep six decimals and hide small differences.
            out += " " + std::to_string(ch.key.node.value) + ":" + ch.key.parameter.debug_text() + "=" +
                   std::to_string(std::bit_cast<std::uint64_t>(ch.value.widened()));
        }
        out += "\n";
    }
    return out;
}

TEST(VariationBatch, SameRequestSameCandidatesWhateverTheTargetOrder) {
    const EditSession session = variation_session();
    const VariationBatch first = generate_variation_batch(session.begin("Vary"), variation_request()).value();
    const VariationBatch again = generate_variation_batch(session.begin("Vary"), variation_request()).value();
    VariationRequest reordered = variation_request();
    // Order must not matter: targets are sorted during validation, and a draw depends on the node
    // and name of its target, not on its place in the list.
    std::reverse(reordered.targets.begin(), reordered.targets.end());
    const VariationBatch turned = generate_variation_batch(session.begin("Vary"), reordered).value();
    ASSERT_EQ(first.candidates.size(), 8u);
    EXPECT_EQ(batch_text(first), batch_text(again));
    EXPECT_EQ(batch_text(first), batch_text(turned));
    // The batch keeps the request as given.
    EXPECT_EQ(turned.variation_request()->targets.front().key.node.value, 4u);
    // Generating a batch leaves the session's current sound as it was, and the batch remembers
    // that sound as its base.
    EXPECT_EQ(first.base.digest(), session.current().digest());

    // Golden digests pin the draws, the mappings and the compiler together.
    // clang-format off
    const std::vector<std::string> golden = {
        "be880bdafb309240bbceaa511d65dce8a2a1e5487883efe33c601eef0cf83dff",
        "b1df85ba2d9ea2f66420cbba310f36cac13e89d761205ed5781937a3ed18f30f",
        "aa14dd4853324af23924241409362cf40674c0e152c5fc8ab8da62dceee9a67d",
        "0fd48dc7ee09710389bfcb9c7ee5391afd6828d759366d1077f2f1c1dc390123",
        "8e40354ca3949e317b17c73ce52dff0260c1e721d60fe1e566f56dee13afdc94",
        "98722e3b78a84f2dc41125ff32bae5f0111d49fbbcf6fd1f15a5b431ec9a7024",
        "7a9d9326d95b2c20e358b4c99958ab2d5b82c42d5669079ab1c22f5e973416b7",
        "6683cf03f10a3445cab2160435c8bc0f0c091811bac4f596ab2d7c39382d4566",
    };
    // clang-format on
    std::vector<std::string> digests;
    for (const auto& c : first.candidates) digests.push_back(digest_hex(c.document.digest()));
    // Comparing whole lists also fixes the order of the candidates, and a mismatch prints all
    // eight digests together.
    EXPECT_EQ(digests, golden);

    // Another seed moves every draw.
    VariationRequest other = variation_request();
    // The seed goes into a hash, so even a neighbouring seed gives unrelated draws. Each candidate
    // is compared with the one at the same index in the first batch.
    other.seed += 1;
    const VariationBatch moved = generate_variation_batch(session.begin("Vary"), other).value();
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NE(moved.candidates[i].document.digest(), first.candidates[i].document.digest());
    }
}

TEST(VariationBatch, DrawIsTheTaggedHashOfSeedCandidateNodeAndName) {
    // The four bytes of the node id differ, so a wrong byte order would change the hash. The
    // baseline and bounds are filled in but are not part of the hashed message.
    ResolvedTarget t{"cutoff", synth::MappingValue::binary32(1.0f),
                     {},       0.0f,
                     1.0f,     synth::ParameterKey{NodeId{0x01020304}, ParameterId(ParameterCode::Cutoff)},
                     0};
    const std::string tag = "brenik.sound-design.variation";
    // Covers both ends of the range and one seed whose bytes all differ, which exposes a swapped
    // byte order.
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{0x0102030405060708}, ~std::uint64_t{0}}) {
        for (const std::uint8_t index : {0, 7, 255}) {
            std::vector<std::uint8_t> message(tag.begin(), tag.end());
            // A zero byte separates the tag from the binary fields that follow it.
            message.push_back(0);
            // The number 1 as four bytes, lowest byte first.
            for (const std::uint8_t b : {1, 0, 0, 0}) message.push_back(b);
            // The seed goes in lowest byte first: 0x0102030405060708 is appended as 8, 7, 6, 5, 4,
            // 3, 2, 1.
            for (int i = 0; i < 8; ++i) message.push_back(static_cast<std::uint8_t>(seed >> (8 * i)));
            message.push_back(index);
            for (const std::uint8_t b : {4, 3, 2, 1}) message.push_back(b);
            // The name is the only field of variable length and comes last, so it needs no length
            // or terminator.
            message.insert(message.end(), t.name.begin(), t.name.end());
            // The fixed part is 29 bytes of tag, 1 zero, 4 for the constant, 8 for the seed, 1 for
            // the candidate and 4 for the node, 47 in total.
            ASSERT_EQ(message.size(), 47u + t.name.size());
            const Digest d = synth::sha256(message);
            std::uint64_t head = 0;
            // Reads the first eight digest bytes as a little-endian number. Going from index 7
            // down to 0 leaves d[0] in the lowest byte.
            for (int i = 7; i >= 0; --i) head = (head << 8) | d[i];
            // The shift keeps the top 53 bits, which a double holds exactly. The divisor is 2^53 -
            // 1, the largest such number, so the draw can reach both 0 and 1. The formula is exact
            // enough to compare without a tolerance.
            EXPECT_EQ(variation_draw(seed, index, t), static_cast<double>(head >> 11) / 9007199254740991.0);
        }
    }
}

// Amount 0 is valid and still yields the candidates asked for. Each equals the base, lists no
// changes, and carries an edit without a replacement document.
TEST(VariationBatch, AmountZeroChangesNothing) {
    const EditSession session = variation_session();
    const VariationBatch batch = generate_variation_batch(session.begin("Vary"), variation_request(3, 0.0f)).value();
    for (const auto& c : batch.candidates) {
        EXPECT_TRUE(c.changes.empty());
        EXPECT_FALSE(c.edit.has_document());
        EXPECT_EQ(c.document.digest(), session.current().digest());
    }
}

TEST(VariationBatch, FullAmountStaysInsideTheBoundsInEveryShape) {
    const EditSession session = variation_session();
    // The fixed seed makes a failing round repeatable with the same standard library. The
    // distribution's algorithm is not fixed by the standard, so bounds can differ between
    // libraries; the checks hold for whatever bounds are drawn.
    std::mt19937_64 random(92);
    const std::vector<Target> shapes = {
        target(2, ParameterCode::RandomSeed, 0.0f, 40.0f),  // integer
        target(4, ParameterCode::Cutoff, 20.0f, 3600.0f),   // Hz, capped at the rate, logarithmic
        target(4, ParameterCode::Resonance, 0.0f, 1.25f),   // linear
        target(5, ParameterCode::Gain, 0.0f, 4.0f),
    };
    const EditSession wide = variation_session(variation_patch(true));
    for (int round = 0; round < 40; ++round) {
        // Full amount is needed here because the random bounds often leave out the baseline, which
        // is refused below 1.
        VariationRequest r = variation_request(8, 1.0f);
        r.seed = random();
        // At 8000 Hz the cutoff may go no higher than 3600, the top of its shape above.
        r.sample_rate = 8000;
        r.targets.clear();
        for (const Target& shape : shapes) {
            std::uniform_real_distribution<float> within(shape.minimum, shape.maximum);
            float a = within(random);
            float b = within(random);
            // Integer controls refuse fractional bounds. Rounding cannot leave the range, since
            // its ends, 0 and 40, are whole.
            if (shape.key.parameter.code() == ParameterCode::RandomSeed) {
                a = std::round(a);
                b = std::round(b);
            }
            // The two draws come in either order, and validation refuses a minimum above the
            // maximum.
            r.targets.push_back(Target{shape.key, std::min(a, b), std::max(a, b)});
        }
        auto resolved = validate_variation_request(r, session.begin("Vary")).value();
        const auto wide_targets = validate_variation_request(r, wide.begin("Vary")).value();
        // Joins the binary32 and binary64 targets so that both precisions pass through the same
        // checks.
        resolved.insert(resolved.end(), wide_targets.begin(), wide_targets.end());
        for (std::uint8_t i = 0; i < 8; ++i) {
            for (const ResolvedTarget& t : resolved) {
                // Maps the draw directly, without building or compiling a batch. That keeps 40
                // rounds of 8 candidates and 8 targets, 2560 values, cheap to check.
                const ParameterValue v = variation_target_value(r.seed, i, r.sample_rate, t, r.amount);
                EXPECT_EQ(v.is_binary64(), t.baseline.is_binary64());
                // Compared as doubles: a binary64 result just outside a bound must fail, even if
                // rounding it to binary32 would land on the bound.
                EXPECT_GE(v.widened(), t.minimum);
                EXPECT_LE(v.widened(), t.maximum);
                if (t.name == "random_seed") {
                    EXPECT_EQ(std::trunc(v.widened()), v.widened());
                }
            }
        }
    }
    // Equal bounds give exactly that value, in the baseline's precision.
    VariationRequest fixed = variation_request(2, 1.0f);
    fixed.targets = {target(5, ParameterCode::Gain, 1.5f, 1.5f), target(1, ParameterCode::Fine, 3.0f, 3.0f)};
    for (const EditSession* s : {&session, &wide}) {
        const VariationBatch batch = generate_variation_batch(s->begin("Vary"), fixed).value();
        const bool binary64 = s == &wide;
        for (const auto& c : batch.candidates) {
            // Both fixed values differ from the baselines of 10 and 0.75, so both are recorded as
            // changes.
            ASSERT_EQ(c.changes.size(), 2u);
            // Changes follow the sorted targets, not the request: Fine on node 1 comes first
            // although Gain on node 5 was listed first.
            EXPECT_EQ(c.changes[0].value, synth::MappingValue::binary32(3.0f).in_precision(binary64));
            EXPECT_EQ(c.changes[1].value, synth::MappingValue::binary32(1.5f).in_precision(binary64));
        }
    }
}

TEST(VariationBatch, BudgetAndSelection) {
    constexpr std::uint64_t k16MiB = 16 * 1024 * 1024;
    // 8 times 16 MiB is exactly 128 MiB and still fits. One byte more per candidate, or one byte
    // in the third argument, goes over.
    EXPECT_TRUE(batch_fits(8, k16MiB, 0));
    EXPECT_FALSE(batch_fits(8, k16MiB + 1, 0));
    EXPECT_FALSE(batch_fits(8, k16MiB, 1));
    // The size is 2^63, and doubling it in 64 bits wraps to 0, which would seem to fit if the
    // overflow were not caught.
    EXPECT_FALSE(batch_fits(2, ~std::uint64_t{0} / 2 + 1, 0));  // the product overflows
    const EditSession session = variation_session();
    EXPECT_EQ(candidate_estimate(3, session.current()), 768 + session.current().history_cost());
    // The estimate stops at the largest value instead of wrapping. A wrapped sum could look small
    // and pass the budget check.
    EXPECT_EQ(candidate_estimate(~std::size_t{0}, session.current()), ~std::uint64_t{0});
    EXPECT_EQ(message(CandidateError::Budget), "candidate batch exceeds the 128 MiB cold ownership budget");

    const VariationBatch batch = generate_variation_batch(session.begin("Vary"), variation_request(3)).value();
    // Candidates are selected from zero, so a batch of three has 0, 1 and 2, and 3 is the first
    // index without a candidate.
    const auto missing = apply_variation_candidate(batch, 3);
    ASSERT_FALSE(missing);
    EXPECT_EQ(message(missing.error()), "candidate does not exist");
    const AppliedCandidate applied = apply_variation_candidate(batch, 2).value();
    EXPECT_EQ(applied.index, 2u);
    EXPECT_EQ(applied.document.digest(), batch.candidates[2].document.digest());
    EXPECT_EQ(applied.base.digest(), session.current().digest());
    EXPECT_EQ(applied.request, batch.variation_request());
    // The patch uses node ids up to 5, so the next free id must be at least 6.
    EXPECT_GE(applied.reservations.node, 6u);
    // These fields belong to batches resampled from a restored recipe; a batch generated directly
    // leaves them empty.
    EXPECT_FALSE(applied.replay_source || applied.origin || applied.correspondence);
}

TEST(VariationBatch, ACandidateThatDoesNotCompileEndsTheBatchWithItsNumber) {
    // A budget with room for the base and two candidates: the third is refused.
    const dsp::SynthesisBudget probe(dsp::kEngineResourceLimits);
    // Compiled once only to measure what one program retains. Keeping the result in a variable
    // means the program is still alive when retained() is read below.
    const auto program = synth::compile::compile_patch(variation_patch(), nullptr, &probe, synth::kNoStream).value();
    const dsp::StorageSize one = probe.retained();
    // The base and two candidates need three programs' worth of bytes, and the extra half is slack
    // for small differences. A fourth program does not fit in it. Four times the allocations are
    // allowed, so the byte limit is the one that refuses.
    const AllocationHistoryHandle history(
        std::nullopt,
        AllocationHistory{dsp::SynthesisBudget(dsp::ResourceLimits{one.bytes * 3 + one.bytes / 2, one.allocations * 4}),
                          1});
    const EditSession session =
        EditSession::open(variation_patch(), 64, 134'217'728, IdentityReservations::fresh(), history).value();
    const auto refused = generate_variation_batch(session.begin("Vary"), variation_request(8, 1.0f));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), VariationError::Kind::Candidate);
    // The message counts candidates from one, so candidate 3 is the one at index 2, the first
    // beyond the two that fit.
    EXPECT_TRUE(refused.error().message().starts_with("variation candidate 3: ")) << refused.error().message();
    // Nothing of the refused batch is kept: a smaller one fits again.
    EXPECT_TRUE(generate_variation_batch(session.begin("Vary"), variation_request(2, 1.0f)));
}

}  // namespace
}  // namespace orrin::sound_design
