/*
 * Tests the JSON form of the host state: what decodes, what the checks then refuse, and what is
 * written back. Inputs are built as text by document, which adds members to a minimal valid state,
 * and many go through load, which folds decoding and checking into one outcome string. Other tests
 * decode the minimal state, change its fields and look at the written text, the effect latency or
 * the order of the precision checks. The last ones hold the size limit and the heap used for
 * oversized, deeply nested or repeated-key input.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/fx/graph/latency.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/state.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth_host {
namespace {

using synth::NodeKind;
using synth::NodeKindCode;
using synth::NodeSpec;
using synth::PrecisionLaw;

// Joins n copies with commas and no trailing one: repeated("0", 3) gives 0,0,0 and n = 0 gives an
// empty string.
std::string repeated(std::string_view item, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::string(item);
    return out;
}

// Encodes a default patch once and keeps the text, since document splices it into each input.
const std::string& patch_text() {
    static const std::string text = *synth::patch_to_json(synth::Patch{});
    return text;
}

// The four required keys, `count` zero bit patterns, then `extra` members.
std::string document(std::uint64_t version, std::string_view extra = "", std::size_t count = 1024,
                     std::string_view bits = "0") {
    // The extra text lands just before the closing brace, so it must bring its own leading comma,
    // as in ,"extra":1.
    return "{\"version\":" + std::to_string(version) + ",\"patch\":" + patch_text() + ",\"bindings\":[" +
           repeated("null", 1024) + "],\"normalized_bits\":[" + repeated(bits, count) + "]" + std::string(extra) + "}";
}

// "loaded", or the first refusal of decoding and then checking.
std::string load(std::string_view text) {
    auto state = decode_host_state(text);
    if (!state) return state.error().message();
    auto checked = check_host_state(*state);
    return checked ? "loaded" : checked.error().message();
}

TEST(HostStateDocument, MinimalDocumentWritesBackWithoutOptionalKeys) {
    const auto state = decode_host_state(document(1));
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_TRUE(check_host_state(*state));
    const auto text = state->write_json();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find(' '), std::string::npos);
    EXPECT_TRUE(text->starts_with("{\"version\":1,\"patch\":{"));
    EXPECT_TRUE(text->ends_with(",\"normalized_bits\":[" + repeated("0", 1024) + "]}"));
    const auto again = decode_host_state(*text);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *state);
    EXPECT_EQ(again->write_json().value(), *text);
    EXPECT_TRUE(state->check_encoded_size());
}

TEST(HostStateDocument, LoadOutcomes) {
    const std::string nan = std::to_string(std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()));
    // This value lies just below 0, and the next one is the first double above 1: the range is
    // checked exactly, with no tolerance for rounding.
    const std::string tiny_negative = std::to_string(std::bit_cast<std::uint64_t>(-1e-300));
    const std::string above_one = std::to_string(std::bit_cast<std::uint64_t>(1.0000000000000002));
    const std::string unsupported = "unsupported host state or control count";
    const std::string pass_through =
        R"(,"output_effects":{"schema_version":1,"nodes":[{"id":0,"kind":"input"}],"output":0})";
    const std::string pedals_nan = ",\"pedals\":[" + nan + "," + repeated("0", 15) + "]";
    const std::string channels_one = ",\"channels\":[" + repeated("[" + repeated("0", 5) + "]", 16) + "]";
    const std::string channels_short = ",\"channels\":[" + repeated("[" + repeated("0", 5) + "]", 15) + "]";
    const std::string channels_wide = ",\"channels\":[" + repeated("[" + repeated("0", 6) + "]", 16) + "]";
    struct Case {
        std::string text;
        std::string outcome;
    };
    // Version and content must fit: 8 loads with the manual policy but not without it, the manual
    // policy is refused at 1, and output effects load at 2 but not at 1. The pattern
    // 9223372036854775808 is 2^63, the sign bit alone, so it reads as -0.0 and counts as 0.
    // 4294967296 is 2^32 and 18446744073709551616 is 2^64, each one past the largest value of its
    // type.
    const Case cases[] = {
        {document(2), unsupported},
        {document(1, "", 1023), unsupported},
        {document(1, "", 1025), unsupported},
        {document(9), "loaded"},
        {document(10), "loaded"},
        {document(8), unsupported},
        {document(8, R"(,"new_target_policy":"manual")"), "loaded"},
        {document(1, R"(,"new_target_policy":"manual")"), unsupported},
        {document(9, R"(,"new_target_policy":"manual")"), "loaded"},
        {document(1, R"(,"new_target_policy":"automatic")"), "loaded"},
        {document(8, R"(,"new_target_policy":"Manual")"), "unknown variant `Manual`, expected `automatic` or `manual`"},
        {document(1, "", 1024, nan), "invalid normalized control state"},
        {document(1, "", 1024, tiny_negative), "invalid normalized control state"},
        {document(1, "", 1024, above_one), "invalid normalized control state"},
        {document(1, "", 1024, "9223372036854775808"), "loaded"},
        {document(1, pedals_nan), "invalid normalized sustain state"},
        {document(1, channels_one), "loaded"},
        {document(1, channels_short), "invalid length 15, expected 16 channels"},
        {document(1, channels_wide), "invalid length 6, expected 5 channel control values"},
        {document(1, R"(,"Version":1)"), "unknown field `Version`, expected one of"},
        {document(1, R"(,"extra":1)"), "unknown field `extra`, expected one of"},
        {document(1, ",\"patch\":" + patch_text()), "duplicate field `patch`"},
        {R"({"version":1,"patch":)" + patch_text() + "}", "missing field `bindings`"},
        {"[1]", "invalid type: sequence, expected struct State"},
        {document(1) + " x", "trailing characters"},
        {" \n" + document(1) + "\t ", "loaded"},
        {document(1, R"(,"output_effects":null,"allocations":null)"), "loaded"},
        {document(2, pass_through), "loaded"},
        {document(1, pass_through), unsupported},
        {document(4294967296), "invalid value: integer `4294967296`, expected u32"},
        {document(1, "", 1024, "18446744073709551616"), "expected u64"},
    };
    for (const Case& c : cases) {
        const std::string got = load(c.text);
        // A refusal may match anywhere in the message, but "loaded" must stand at the start. The
        // failure output shows the last 120 characters of the text, because document puts its
        // extra members at the end.
        EXPECT_TRUE(got.starts_with(c.outcome) || (c.outcome != "loaded" && got.find(c.outcome) != std::string::npos))
            << c.outcome << " / " << got << " / "
            << c.text.substr(c.text.size() - std::min<std::size_t>(120, c.text.size()));
    }
}

TEST(HostStateDocument, OptionalKeysWrittenByTheirDefaults) {
    State state = *decode_host_state(document(1));
    const auto written = [&] { return state.write_json().value(); };
    EXPECT_EQ(written().find("pedals"), std::string::npos);
    std::array<double, kChannelCount> pedals{};
    // As a double -0.0 equals 0.0, yet it must be written: its bits are 2^63, not 0. Dropping the
    // key by a numeric comparison would lose the sign.
    pedals[3] = -0.0;
    state.pedals = Damper::from_values(pedals);
    EXPECT_NE(written().find(",\"pedals\":[0,0,0,9223372036854775808,0,"), std::string::npos);
    state.output_effects = fx::EffectDocument::pass_through();
    state.version = 2;
    const std::string with_effects = written();
    EXPECT_NE(with_effects.find(",\"output_effects\":{"), std::string::npos);
    const auto back = decode_host_state(with_effects);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);
    EXPECT_TRUE(check_host_state(*back));
    EXPECT_EQ(required_state_version(*back), 2u);
    EXPECT_EQ(host_state_output_latency(*back).value(), 0u);
    state.new_target_policy = NewTargetPolicy::Manual;
    EXPECT_TRUE(written().ends_with(",\"new_target_policy\":\"manual\"}"));
}

TEST(HostStateChecks, OutputLatencyOfTheEffects) {
    State state = *decode_host_state(document(1));
    EXPECT_EQ(host_state_output_latency(state).value(), 0u);
    fx::EffectDocument effects;
    effects.schema_version = 18;
    // Node 1 takes its input from node 0 and becomes the output below. A true-peak limiter looks
    // ahead and so delays its signal, which makes the latency greater than 0.
    effects.nodes.push_back(
        fx::EffectNodeSpec(1, fx::EffectKind::plain(fx::EffectKindCode::TruePeakLimiter)).with_input(0, 1.0));
    effects.output = 1;
    state.output_effects = effects;
    const auto latency = host_state_output_latency(state);
    ASSERT_TRUE(latency);
    EXPECT_GT(*latency, 0u);
    EXPECT_EQ(*latency, fx::effect_graph_latency(effects).value());
    // An output of 9 names no node here, and the result is an error rather than a latency of 0.
    state.output_effects->output = 9;
    EXPECT_FALSE(host_state_output_latency(state));

    // No effect graph reaches 2^32 frames; the narrowing saturates rather than wraps.
    const std::pair<std::uint64_t, std::uint32_t> narrowed[] = {
        {0, 0},
        {4'294'967'295u, 4'294'967'295u},
        {4'294'967'296u, 4'294'967'295u},
        {4'294'967'297u, 4'294'967'295u},
        {UINT64_MAX, 4'294'967'295u},
    };
    // Plain truncation to 32 bits would turn 4294967296 into 0 and 4294967297 into 1; both must
    // give 4294967295.
    for (const auto& [graph, host] : narrowed) EXPECT_EQ(host_latency_frames(graph), host) << graph;
}

// A patch that breaks a mapping rule and an FM rule: the FM pass runs first here.
TEST(HostStateChecks, PrecisionGatesInTheirOrder) {
    State state = *decode_host_state(document(1));
    state.patch.signal_precision = PrecisionLaw::Binary64;
    state.patch.parameter_precision = synth::ParameterPrecision::Binary64;
    NodeSpec fm;
    fm.id = synth::NodeId{1};
    fm.kind = NodeKind{NodeKindCode::FmOperator};
    fm.fm_numerics = synth::FmNumerics::Binary64;
    state.patch.nodes.push_back(fm);
    // The lambda edits the shared state, so the schema and the changes made between calls carry
    // over from one expectation to the next.
    const auto outcome = [&](std::uint32_t schema) {
        state.patch.schema_version = schema;
        const auto checked = check_host_state(state);
        return checked ? std::string("passes") : checked.error().message();
    };
    EXPECT_EQ(outcome(45), "patch schema predates binary64 FM operation");
    EXPECT_EQ(outcome(46), "passes");
    state.patch.nodes.back().kind = NodeKind{NodeKindCode::Vca};
    EXPECT_EQ(outcome(46), "binary64 FM numerics require FmOperator");
    state.patch.mapping_precision = PrecisionLaw::Binary64;
    // Binary64 mappings go with state version 10, so the version is raised as well and cannot be
    // the reason for the refusals below.
    state.version = 10;
    // Schema 43 breaks three rules at once: it is too old for binary64 FM, a Vca may not carry
    // binary64 FM numerics, and mappings need schema 44. The FM schema message wins; once the FM
    // fields are put right, the mapping message appears.
    EXPECT_EQ(outcome(43), "patch schema predates binary64 FM operation");
    state.patch.nodes.back().kind = NodeKind{NodeKindCode::FmOperator};
    state.patch.nodes.back().fm_numerics = synth::FmNumerics::Original;
    EXPECT_EQ(outcome(43), "binary64 mappings require schema 44, binary64 signals and parameters");
}

TEST(HostStateDocument, SizeLimitReadAndWritten) {
    const std::string base = document(1);
    // Trailing blanks are legal but count towards the limit: exactly kHostStateMaxBytes loads, one
    // byte more does not.
    std::string text = base + std::string(kHostStateMaxBytes - base.size(), ' ');
    EXPECT_EQ(load(text), "loaded");
    text.push_back(' ');
    EXPECT_EQ(load(text), "host state is too large");

    // A state whose encoding is exactly the limit: a long patch name, then zero
    // bit patterns of two bytes each and one of two digits for an odd rest.
    State state = *decode_host_state(base);
    state.patch.name.assign(60u << 20, 'a');
    const std::size_t size = state.write_json().value().size();
    // The gap is filled to the byte. Each appended zero costs two bytes, its comma and its digit;
    // an odd gap is made even by turning slot 0 from 0 into 10. With a gap of 7, that takes 1 byte
    // and three appended zeros take the other 6.
    std::size_t rest = kHostStateMaxBytes - size;
    if (rest % 2) {
        state.normalized_bits[0] = 10;
        --rest;
    }
    state.normalized_bits.resize(state.normalized_bits.size() + rest / 2, 0);
    EXPECT_EQ(state.write_json().value().size(), kHostStateMaxBytes);
    EXPECT_TRUE(state.check_encoded_size());
    // This change keeps the length, as 1 is as long as 0; the next one adds a digit and puts the
    // text one byte over. Writing and the size check must both refuse it.
    state.normalized_bits[1] = 1;
    state.normalized_bits.back() = 10;
    EXPECT_EQ(state.write_json().error().message(), "host state is too large");
    EXPECT_EQ(state.check_encoded_size().error().message(), "host state is too large");
}

TEST(HostStateDocument, HostileInput) {
    // Refused before anything is read: only the error's text is allocated.
    const std::string oversized(kHostStateMaxBytes + 1, ' ');
    // Read after the oversized text is built, so that its own allocation is not counted.
    const std::uint64_t before = testing::thread_heap_counts().allocations;
    EXPECT_EQ(load(oversized), "host state is too large");
    EXPECT_LE(testing::thread_heap_counts().allocations - before, 2u);

    // Two million brackets must hit the depth limit, both as the document itself and as the value
    // of a known key. Recursing all the way down could exhaust the stack.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    EXPECT_NE(load(deep).find("recursion limit exceeded"), std::string::npos);
    EXPECT_NE(load(document(1, ",\"absent_omissions\":" + deep)).find("recursion limit exceeded"), std::string::npos);

    // Twenty digits: the largest u64 reads (and is no normalized value), one more does not.
    EXPECT_EQ(load(document(1, "", 1024, "18446744073709551615")), "invalid normalized control state");
    // The number above has all 64 bits set, which is a NaN, so it decodes and then fails the
    // check. This one already fails as a number.
    EXPECT_NE(load(document(1, "", 1024, "99999999999999999999")).find("expected u64"), std::string::npos);

    // Repeated keys at each level are named.
    const std::string dup_target = R"({"type":"macro","id":1,"id":2})";
    const std::string bindings = "\"bindings\":[" + repeated("null", 1024) + "]";
    std::string in_binding = document(1);
    // Swaps the whole array for one that again has 1024 entries, so the repeated id is the one
    // thing wrong.
    in_binding.replace(in_binding.find(bindings), bindings.size(),
                       "\"bindings\":[" + dup_target + "," + repeated("null", 1023) + "]");
    EXPECT_NE(load(in_binding).find("duplicate field `id`"), std::string::npos);
    EXPECT_NE(load(document(4, R"(,"allocations":{"macros":[],"macros":[]})")).find("duplicate field `macros`"),
              std::string::npos);
    EXPECT_NE(load(document(1, R"(,"normalized_bits":[])")).find("duplicate field `normalized_bits`"),
              std::string::npos);
    std::string in_patch = document(1);
    in_patch.replace(in_patch.find("\"patch\":{") + 10, 0, "\"name\":\"a\",\"name\":\"b\",");
    EXPECT_NE(load(in_patch).find("duplicate field `name`"), std::string::npos);

    // A 1025th binding decodes; the bank refuses it.
    std::string extra_binding = document(1);
    extra_binding.replace(extra_binding.find(bindings), bindings.size(),
                          "\"bindings\":[" + repeated("null", 1025) + "]");
    const auto state = decode_host_state(extra_binding);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->bindings.size(), 1025u);
}

TEST(HostStateDocument, PeakHeapOfHostileInput) {
    {
        // The probe counts: a block held and freed inside the scope stays in its peak.
        const testing::HeapPeak peak;
        // If the probe missed allocations, the upper bounds further down would pass without
        // proving anything.
        std::vector<char> block(1 << 20);
        asm volatile("" : : "g"(block.data()) : "memory");  // kept, not elided
        block = {};
        EXPECT_GE(peak.growth(), 1 << 20);
    }
    State big;
    big.bindings.resize(1024);
    big.normalized_bits.resize(1024);
    big.patch.name.assign(60u << 20, 'a');
    const std::string large = big.write_json().value();
    const std::string oversized(kHostStateMaxBytes + 1, ' ');
    // What a decoded state holds whatever its text: 1024 bindings and their bits.
    constexpr std::int64_t kStateFixedBytes = 256 << 10;
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string digits = document(1, "", 1024, "18446744073709551615");
    const std::string duplicates = document(1, R"(,"normalized_bits":[])");
    // Refused unread: nothing but the error's text.
    {
        // The probe starts after the text is built, so the text itself is not part of the growth.
        const testing::HeapPeak peak;
        EXPECT_EQ(load(oversized), "host state is too large");
        EXPECT_LT(peak.growth(), 4096);
    }
    // The document reads the caller's text in place and holds little room up
    // front: below twice the input, past the decoded state's fixed size.
    const std::pair<const std::string*, const char*> cases[] = {
        {&large, "loaded"},
        {&deep, nullptr},
        {&digits, "invalid normalized control state"},
        {&duplicates, nullptr},
    };
    // Cases without an outcome measure the heap alone, as HostileInput already checks the messages
    // for such input. A new probe per case keeps one peak from carrying over into the next.
    for (const auto& [text, outcome] : cases) {
        const testing::HeapPeak peak;
        const std::string loaded = load(*text);
        if (outcome) {
            EXPECT_EQ(loaded, outcome);
        }
        // For the 2,000,000 brackets of deep the bound is 2 * 2,000,000 + 262,144 = 4,262,144
        // bytes.
        EXPECT_LT(peak.growth(), static_cast<std::int64_t>(2 * text->size() + kStateFixedBytes))
            << text->size() << " bytes: " << loaded.substr(0, 80);
    }
}

}  // namespace
}  // namespace orrin::synth_host
