/*
 * Exercises creation requests from validation through JSON to generated candidates. Validation and
 * JSON reading are tested apart, because the reader lets through values that validation later
 * refuses. The voicing test recomputes expected values from the same draws that generation uses,
 * so it compares floats exactly. The batch tests begin from a session on one warm preset, then
 * compare candidate digests with pinned ones, try the combinations of family, role, version and
 * quality, and run a small allocation budget dry to see which candidate is blamed.
 */
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "creation_fixtures.hpp"
#include "orrin/sound_design/generation/request/batch.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {
namespace {

using synth::RenderQuality;
using testing::created_brief;
using testing::creation_request;

// Folds acceptance and refusal into one string, so a table row can expect either with the same
// comparison. The angle brackets keep the marker apart from the refusal texts.
std::string outcome(const CreationRequest& r) {
    const auto checked = validate_creation_request(r);
    return checked ? std::string("<accepted>") : checked.error().message();
}

// Sets the prompt and leaves the other fields at their defaults. The "valid" row below relies on
// those defaults passing validation, and with no interpretation present the shorter prompt limit
// applies.
CreationRequest plain(std::string prompt) {
    CreationRequest r;
    r.prompt = std::move(prompt);
    return r;
}

// Rows start from an accepted request and break something in it. The row with version 15 and rate
// 100 breaks two rules at once and expects the version text, which fixes the version check ahead
// of the rate check. The limits are tested just outside the range: 7999 and 384001 Hz, 0 and 9
// candidates, 2049 bytes.
TEST(CreationRequestCheck, RefusalsInCheckOrder) {
    // Which limit applies depends on whether the request carries an interpretation. 2049 letters
    // are refused without one and accepted with one. Blank prompts go the other way: accepted here
    // without an interpretation, since the description parser refuses them later, and refused with
    // one.
    const std::string short_text = "Description must contain 1..2048 UTF-8 bytes without control characters";
    const std::string long_text = "Description must contain 1..8192 UTF-8 bytes without control characters";
    struct Case {
        const char* what;
        // Edits the row's own request in place. An empty lambda leaves it valid.
        std::function<void(CreationRequest&)> change;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"valid", [](CreationRequest&) {}, "<accepted>"},
        {"version 0", [](CreationRequest& r) { r.version = 0; }, "Unsupported creation version"},
        {"version 15 before the rate", [](CreationRequest& r) { r.version = 15; r.sample_rate = 100; },
         "Unsupported creation version"},
        {"rate 7999", [](CreationRequest& r) { r.sample_rate = 7999; }, "Sample rate must be within 8000..384000 Hz"},
        {"rate 384001", [](CreationRequest& r) { r.sample_rate = 384'001; },
         "Sample rate must be within 8000..384000 Hz"},
        {"candidates 0", [](CreationRequest& r) { r.candidates = 0; }, "candidate count must be within 1..8"},
        {"candidates 9", [](CreationRequest& r) { r.candidates = 9; }, "candidate count must be within 1..8"},
        {"2049 bytes", [](CreationRequest& r) { r.prompt = std::string(2049, 'a'); }, short_text},
        {"blank prompt passes the first check", [](CreationRequest& r) { r.prompt = "   "; }, "<accepted>"},
        {"tab and line feed", [](CreationRequest& r) { r.prompt = "a\tb\nc"; }, "<accepted>"},
        {"U+0085", [](CreationRequest& r) { r.prompt = "a\u0085"; }, short_text},
        {"2049 bytes with an interpretation",
         [](CreationRequest& r) { r.interpretation = Interpretation{}; r.prompt = std::string(2049, 'a'); },
         "<accepted>"},
        {"blank with an interpretation",
         [](CreationRequest& r) { r.interpretation = Interpretation{}; r.prompt = " \t "; }, long_text},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Built anew for each row, so a change made by one row can't leak into the next and hide
        // or cause a refusal there.
        CreationRequest r = plain("warm pad");
        c.change(r);
        EXPECT_EQ(outcome(r), c.expected) << c.what;
    }
    // The table compares texts alone. This repeats the nine-candidate case to fix the error's kind
    // as well, for callers that branch on the kind rather than on the message.
    const auto nine = validate_creation_request([] {
        CreationRequest r = plain("pad");
        r.candidates = 9;
        return r;
    }());
    EXPECT_EQ(nine.error().kind(), CreationError::Kind::Selection);

    // The description language refuses the blank prompt; the interpretation's settings
    // are checked again at the request's rate.
    EXPECT_EQ(interpret_creation_request(plain("   ")).error().message(),
              "Choose one role: bass, lead, pad, pluck, bell or texture");
    // A 5000 Hz cutoff lies above half of an 8000 Hz sample rate, which is 4000 Hz. The
    // interpretation check takes no rate and accepts it, while interpreting the request at 8000 Hz
    // refuses it. The last line sends the same brief at the fixture's own rate and is accepted, so
    // the rate alone explains the refusal.
    Brief fast = created_brief(SynthesisFamily::Subtractive, Role::Lead);
    // The optional needs a value before the next line may write through it.
    fast.physical = PhysicalIntent{};
    fast.physical->filter.cutoff_hz = 5000.0f;
    CreationRequest low = creation_request(fast);
    low.sample_rate = 8000;
    EXPECT_TRUE(check_interpretation(*low.interpretation, low.prompt));
    EXPECT_FALSE(interpret_creation_request(low));
    EXPECT_TRUE(interpret_creation_request(creation_request(fast)));
}

// The reader is strict about field names, variants, array length and integer width, but leaves
// value ranges to validation. The writer gives one fixed form, which may differ from the text that
// was read.
TEST(CreationRequestJson, StrictReaderAndRecordOrderWriter) {
    // The seed is 2^64 - 1, which a detour through a double would round. Nine candidates are read
    // without complaint although validation allows eight. The quality comes as an object with a
    // null value, and the null interpretation reads as absent.
    const auto read = creation_request_from_json(
        R"({"version":3,"prompt":"dark bass","seed":18446744073709551615,"candidates":9,"sample_rate":44100,)"
        R"("quality":{"x4":null},"interpretation":null})");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->candidates, 9);
    EXPECT_EQ(read->quality, RenderQuality::X4);
    EXPECT_FALSE(read->interpretation);
    json::Writer w(json::Layout::Compact);
    ASSERT_TRUE(write_creation_request(w, *read));
    // The quality is now a plain string and the absent interpretation is left out, so the output
    // is shorter than the input. Field order is part of the expectation.
    EXPECT_EQ(*std::move(w).finish(),
              R"({"version":3,"prompt":"dark bass","seed":18446744073709551615,"candidates":9,"sample_rate":44100,)"
              R"("quality":"x4"})");

    // This request carries an interpretation, so the comparison after the round trip covers the
    // nested record too.
    const CreationRequest full = creation_request(created_brief(SynthesisFamily::Fm, Role::Bell));
    json::Writer again(json::Layout::Compact);
    ASSERT_TRUE(write_creation_request(again, full));
    const auto round = creation_request_from_json(*std::move(again).finish());
    ASSERT_TRUE(round) << round.error().message();
    EXPECT_EQ(*round, full);

    // A record may also be an array of its values in field order: version, prompt, seed,
    // candidates, rate, quality. Interpretation comes seventh and may be left off. The second
    // 3-like position matters: the fourth value, 3, must land in the candidates.
    const auto array = creation_request_from_json(R"([1,"pad",2,3,48000,"x2"])");
    ASSERT_TRUE(array) << array.error().message();
    EXPECT_EQ(array->candidates, 3);

    const auto refusal = [](std::string_view text) {
        const auto r = creation_request_from_json(text);
        return r ? std::string("<accepted>") : r.error().message();
    };
    // Five values stop before the quality, which is required. Eight, on the next line, are one
    // more than the record has fields.
    EXPECT_NE(refusal(R"([1,"pad",2,3,48000])").find("invalid length"), std::string::npos);
    EXPECT_NE(refusal(R"([1,"pad",2,3,48000,"x2",null,1])"), "<accepted>");
    EXPECT_NE(refusal("7").find("struct Request"), std::string::npos);
    // 256 does not fit in eight bits, so reading itself fails. The 9 above did fit and was left
    // for validation to refuse.
    EXPECT_NE(
        refusal(R"({"version":1,"prompt":"p","seed":1,"candidates":256,"sample_rate":1,"quality":"x1"})").find("u8"),
        std::string::npos);
    EXPECT_NE(refusal(R"({"version":1,"prompt":"p","seed":1,"candidates":1,"quality":"x1"})")
                  .find("missing field `sample_rate`"),
              std::string::npos);
    EXPECT_NE(refusal(R"({"version":1,"prompt":"p","seed":1,"candidates":1,"sample_rate":1,"quality":"x8"})")
                  .find("unknown variant"),
              std::string::npos);
    const std::string extra =
        refusal(R"({"version":1,"prompt":"p","seed":1,"candidates":1,"sample_rate":1,"quality":"x1","x":1})");
    // The text read here has no interpretation field, so finding that name in the message shows
    // that the refusal lists known fields, the optional one among them.
    EXPECT_NE(extra.find("unknown field `x`"), std::string::npos) << extra;
    EXPECT_NE(extra.find("interpretation"), std::string::npos) << extra;
}

TEST(CreationVoicing, DrawsAndRoleTables) {
    const DrawKey key{11, 0};
    // Brightness 1 at 8000 Hz: 0.38 × 8000, not 120 × 120.
    Brief bright = created_brief(SynthesisFamily::Subtractive, Role::Lead);
    // The base cutoff is the lower of 120 × 120 = 14400 Hz and 0.38 × 8000 = 3040 Hz. The draw
    // named "cutoff" then scales it by 0.9 to 1.1, giving 2736 to 3344 Hz.
    bright.brightness = 1.0f;
    EXPECT_EQ(candidate_voicing(bright, key, 8000).cutoff_hz,
              3040.0f * creation_lerp(0.9f, 1.1f, generation_draw(key, "cutoff")));
    // In float, 1.15f - 0.85f is 0.29999995, so the upper end is spelled as the start plus that
    // difference.
    EXPECT_EQ(creation_lerp(0.85f, 1.15f, 1.0f), 0.85f + 0.29999995f);

    Brief bass = created_brief(SynthesisFamily::Subtractive, Role::Bass);
    // The bounds are a 3 ms bass attack times 0.85 and 1.15. Many seeds are tried because the
    // range, not one drawn value, is the rule here.
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        const float attack = candidate_voicing(bass, DrawKey{seed, 3}, 48'000).attack_ms;
        EXPECT_GE(attack, 2.55f);
        EXPECT_LE(attack, 3.45f);
    }
    // An attack given in the brief is used as it stands, with no draw applied: exactly 10, not 8.5
    // to 11.5.
    bass.attack_ms = 10.0f;
    EXPECT_EQ(candidate_voicing(bass, key, 48'000).attack_ms, 10.0f);

    const CandidateVoicing resonant =
        candidate_voicing(created_brief(SynthesisFamily::Resonant, Role::Bell), key, 48'000);
    const CandidateVoicing plain_bell =
        candidate_voicing(created_brief(SynthesisFamily::Subtractive, Role::Bell), key, 48'000);
    // Both bells share one key and therefore one "release" factor between 0.85 and 1.15. The
    // family alone makes the difference: 4250 to 5750 ms at full sustain for resonant, 1360 to
    // 1840 ms at zero sustain for subtractive.
    const float u = creation_lerp(0.85f, 1.15f, generation_draw(key, "release"));
    EXPECT_EQ(resonant.sustain, 1.0f);
    EXPECT_EQ(resonant.release_ms, 5000.0f * u);
    EXPECT_EQ(plain_bell.sustain, 0.0f);
    EXPECT_EQ(plain_bell.release_ms, 1600.0f * u);
    // Another seed moves every drawn value.
    const CandidateVoicing other =
        candidate_voicing(created_brief(SynthesisFamily::Resonant, Role::Bell), {12, 0}, 48'000);
    EXPECT_NE(other.attack_ms, resonant.attack_ms);
    EXPECT_NE(other.cutoff_hz, resonant.cutoff_hz);
    EXPECT_NE(other.motion_hz, resonant.motion_hz);
    EXPECT_NE(other.detune_cents, resonant.detune_cents);
}

std::string hex(const Digest& d) {
    std::string out;
    // Two digits per byte keep leading zeros: 0x0a must become "0a", or the text would not line up
    // with the pinned digests.
    for (const std::uint8_t b : d) out += fmt::format("{:02x}", b);
    return out;
}

// Passing a history lets the caller read or limit what the session allocates, as the budget test
// does. Without one the session gets none from the test.
EditSession warm_session(std::optional<AllocationHistoryHandle> history = std::nullopt) {
    return EditSession::open(synth::presets::warm_poly(), 0, 0, IdentityReservations::fresh(), std::move(history))
        .value();
}

// Subtractive lead is pinned at several request versions, the other families at version 14. A
// changed digest means that an existing request no longer gives the same document, even if the new
// sound is fine in itself.
TEST(CreationBatch, SameRequestSameCandidatesMatchingTheGoldens) {
    const EditSession session = warm_session();
    struct Golden {
        SynthesisFamily family;
        Role role;
        std::uint32_t version;
        const char* digest;
    };
    // clang-format off
    const Golden goldens[] = {
        {SynthesisFamily::Subtractive, Role::Lead,    1, 
         "67416b2a7c8416ef82b8fe3d127d050a5cc9110e29a0d992c5d53e9fea8f8b12"},
        {SynthesisFamily::Subtractive, Role::Lead,    3, 
         "52483fd7fd849efd975ab71ba67980701c8515c24f2ae09b81dd25efe9e1cf67"},
        {SynthesisFamily::Subtractive, Role::Lead,    9, 
         "52b1dc1c6820f69c6fc94f7a2ed032bdaa98b464e12efe3783e8166f95e82506"},
        {SynthesisFamily::Subtractive, Role::Lead,    12,
         "f11799de22c55e14c24bca6e5d6856cc85b1cb8523f7538a829c72b40f3f3c04"},
        {SynthesisFamily::Subtractive, Role::Lead,    14,
         "2df1ab51a0d3a506d13337432b607da3bfaf1cd0aa92b0d0a474e855395463ae"},
        {SynthesisFamily::Fm,          Role::Bell,    14,
         "aa002a5047a02685515bd975069681069c0661164953dcc11372ff405e19223f"},
        {SynthesisFamily::Additive,    Role::Pad,     14,
         "6d12ea127a6aa03c35c74c5ffb6ea32c58a68cb30b38b2ac8710f91c3fdb08b6"},
        {SynthesisFamily::Spectral,    Role::Texture, 14,
         "804c6b7c6903c5f3277462ba5ed2e30cccd249c374f921dc56005cfac1eab0a2"},
        {SynthesisFamily::Unison,      Role::Lead,    14,
         "2194da582a36b9a36bac3e0d20d1c413ab445b2e0f520523d07f0286e15a86fd"},
        {SynthesisFamily::Noise,       Role::Texture, 14,
         "40b3344a61c55650a8797315db3c1d087110d1ee7b396330273852bfa7ea8114"},
        {SynthesisFamily::Resonant,    Role::Pluck,   14,
         "b7d983bdf1cda2539229481e3c64c0293656698f992ff713b6bd2f79d9eb2457"},
    };
    // clang-format on
    for (const Golden& g : goldens) {
        const CreationRequest request = creation_request(created_brief(g.family, g.role), g.version);
        // Both runs begin their own edit on the same const session, so a difference between them
        // could come only from generation itself.
        const auto first = generate_creation_batch(session.begin("Create"), request);
        const auto second = generate_creation_batch(session.begin("Create"), request);
        ASSERT_TRUE(first) << first.error().message();
        ASSERT_TRUE(second);
        // Stops the test before the loop indexes two candidates that may not be there.
        ASSERT_EQ(first->candidates.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(first->candidates[i].document.digest(), second->candidates[i].document.digest());
            EXPECT_EQ(first->candidates[i].voicing, second->candidates[i].voicing);
            EXPECT_TRUE(first->candidates[i].changes.empty());
        }
        // Candidates of one batch must differ from each other, even though each one repeats
        // exactly from run to run.
        EXPECT_NE(first->candidates[0].document.digest(), first->candidates[1].document.digest());
        ASSERT_NE(first->creation_request(), nullptr);
        EXPECT_EQ(*first->creation_request(), request);
        EXPECT_EQ(hex(first->candidates[0].document.digest()), g.digest)
            << name(g.family) << " " << name(g.role) << " version " << g.version;
    }
}

// One candidate per request keeps this large product of cases affordable. The casts from index to
// enum need family and role values that run from 0 without gaps. The version loop reaches the
// newest version, so a new one is covered once its constant moves.
TEST(CreationBatch, EveryFamilyRoleVersionAndQualityCompiles) {
    const EditSession session = warm_session();
    for (std::size_t f = 0; f < kSynthesisFamilyCount; ++f) {
        for (std::size_t r = 0; r < kRoleCount; ++r) {
            const Brief brief = created_brief(static_cast<SynthesisFamily>(f), static_cast<Role>(r));
            for (std::uint32_t version = 1; version <= kNewestCreationVersion; ++version) {
                for (const RenderQuality q : {RenderQuality::X1, RenderQuality::X2, RenderQuality::X4}) {
                    const auto batch =
                        generate_creation_batch(session.begin("Create"), creation_request(brief, version, q, 1));
                    // The streamed operands are evaluated only when the expectation fails, so
                    // error() is not called on a batch that succeeded.
                    EXPECT_TRUE(batch) << name(brief.family) << " " << name(brief.role) << " " << version << ": "
                                       << batch.error().message();
                }
            }
        }
    }
}

TEST(CreationBatch, BudgetAndCompileFailures) {
    // 8 candidates of 14 MiB + 2 MiB each fill the budget exactly; a byte more does not fit.
    EXPECT_TRUE(batch_fits(8, 14 * 1'048'576 + kCreationCandidateEstimateBytes, 0));
    EXPECT_FALSE(batch_fits(8, 14 * 1'048'576 + 1 + kCreationCandidateEstimateBytes, 0));

    // A history with room for the base and two candidates refuses the third.
    const CreationRequest request =
        creation_request(created_brief(SynthesisFamily::Subtractive, Role::Lead), 14, RenderQuality::X1, 8);
    // Measures what a batch of the given size holds. The probe and the session share one history,
    // and it is read while session and batch are still alive, so their storage is counted.
    const auto retained_with = [&](std::uint8_t candidates) {
        const AllocationHistoryHandle probe(std::nullopt,
                                            AllocationHistory{dsp::SynthesisBudget(dsp::kEngineResourceLimits), 1});
        const EditSession session = warm_session(probe);
        CreationRequest r = request;
        r.candidates = candidates;
        const auto batch = generate_creation_batch(session.begin("Create"), r);
        EXPECT_TRUE(batch);
        return probe->owner.retained();
    };
    const dsp::StorageSize one = retained_with(1);
    const dsp::StorageSize two = retained_with(2);
    // The base is in both measurements and cancels out, leaving the bytes of one candidate.
    const std::uint64_t each = two.bytes - one.bytes;
    // Room for two candidates and half of a third. With a base of 10 and 4 per candidate, two need
    // 18, the limit is 20 and a third would need 22. The allocation count is left at four times
    // the need, so that bytes run out first.
    const AllocationHistoryHandle history(
        std::nullopt,
        AllocationHistory{dsp::SynthesisBudget(dsp::ResourceLimits{two.bytes + each / 2, two.allocations * 4}), 1});
    const EditSession session = warm_session(history);
    const auto refused = generate_creation_batch(session.begin("Create"), request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CreationError::Kind::Candidate);
    // The message counts from 1, so the third candidate is "Candidate 3". The request asked for
    // eight, a valid count, hence the kind is Candidate and not Selection.
    EXPECT_TRUE(refused.error().message().starts_with("Candidate 3: ")) << refused.error().message();
}

}  // namespace
}  // namespace orrin::sound_design
