/*
 * Compiles small effect documents and compares the outcome with the exact error text, or with the
 * resolved graph when the document is valid. Many documents begin as a valid fixture with one or
 * two fields changed, so a failure points to one rule. Where a document breaks two rules, the
 * expected text also fixes which check comes first. The later tests cover size limits, connection
 * gains, and the order and indices of the compiled nodes.
 */
#include "orrin/fx/graph/compile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "graph_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::string_view kUnsupported = "unsupported effect graph schema";
// One text covers too many nodes, too many connections and an empty node list.
constexpr std::string_view kLimit = "effect graph exceeds its document/node/connection/history limit";

// The verdict's text, "ok" for a valid document.
std::string verdict(const EffectDocument& doc) {
    const auto compiled = compile_effect_graph(doc);
    return compiled ? "ok" : compiled.error().message();
}

// Messages are compared as whole strings, spacing included, so the texts here must match the
// compiler's exactly.
std::string invalid(std::string_view text) { return "invalid effect graph: " + std::string(text); }

// Takes the document by value, so one fixture can be tried at several versions without being
// changed.
EffectDocument with_version(EffectDocument doc, std::uint32_t version) {
    doc.schema_version = version;
    return doc;
}

TEST(CompileEffectGraph, RulesInOrder) {
    const auto echo_with = [](float capacity) { return single(EffectNodeSpec(1, EffectKind::echo(capacity))); };
    const auto phaser_with = [](std::uint32_t stages) { return single(EffectNodeSpec(1, EffectKind::phaser(stages))); };
    const auto stereo_width = single(plain_node(1, C::StereoWidth).with_parameter(P::GainDb, 3.0));
    // The second node takes the identity of the first, which leaves two nodes with id 0.
    EffectDocument duplicate = echo_example();
    duplicate.nodes[1].id = 0;
    // Has the same clash, but its node kind is too new for the document's version. The version
    // error must win, so versions are checked before identities. The echo's parameters are cleared
    // because they were set for the old kind.
    EffectDocument duplicate_newer = duplicate;
    duplicate_newer.nodes[1].kind = EffectKind::plain(C::Saturation);
    duplicate_newer.nodes[1].parameters.clear();
    // Pan at 5 is outside its domain, and its error must be reported ahead of anything wrong with
    // Mix.
    EffectDocument two_bad = single(plain_node(1, C::Gain).with_parameter(P::Pan, 5.0).with_parameter(P::Mix, 0.5));
    EffectDocument no_input = single(plain_node(1, C::Gain));
    // A mixer takes over id 0, so the gain node's source still exists and only the input count is
    // wrong.
    no_input.nodes[0] = plain_node(0, C::Mixer);
    EffectDocument two_inputs = EffectDocument::pass_through();
    two_inputs.nodes.push_back(input_node(1));
    EffectDocument fed_input = EffectDocument::pass_through();
    // The input feeds itself, which is also a cycle, yet the rule that inputs receive nothing must
    // be the one reported.
    fed_input.nodes[0].inputs.push_back({0, 1.0});
    EffectDocument bad_output = echo_example();
    bad_output.output = 7;
    EffectDocument bad_source = echo_example();
    bad_source.nodes[1].inputs[0].source = 9;

    struct Case {
        const char* what;
        EffectDocument doc;
        std::string expected;
    };
    // Limits are tried on both sides: an echo capacity of 1 or 5000 passes, while 0.5, 5000.5 and
    // NaN fail. Version 4 is refused although 3 and 18 pass, so the accepted versions are not one
    // unbroken range. A domain can depend on the node: a delay of 300 ms fails because that echo
    // holds only 200 ms. A peak at 100000 Hz compiles, since the cap that depends on the sample
    // rate is left to the runtime. The empty document must report the limit, not its missing
    // input.
    const Case cases[] = {
        {"version 0", with_version(EffectDocument(), 0), std::string(kUnsupported)},
        {"version 4", with_version(EffectDocument(), 4), std::string(kUnsupported)},
        {"version 19", with_version(EffectDocument(), 19), std::string(kUnsupported)},
        {"version 3", with_version(EffectDocument(), 3), "ok"},
        {"version 18", with_version(EffectDocument(), 18), "ok"},
        {"stereo width gain at 17", with_version(stereo_width, 17), std::string(kUnsupported)},
        {"stereo width gain at 18", with_version(stereo_width, 18), "ok"},
        {"echo width at 4",
         with_version(single(EffectNodeSpec(1, EffectKind::echo(9.0f)).with_parameter(P::Width, 1.0)), 3),
         std::string(kUnsupported)},
        {"echo ping pong at 1",
         with_version(single(EffectNodeSpec(1, EffectKind::echo(9.0f)).with_parameter(P::PingPong, 1.0)), 1), "ok"},
        {"duplicate id", duplicate, invalid("duplicate node identity")},
        {"duplicate id needing a newer version", duplicate_newer, std::string(kUnsupported)},
        {"capacity 0.5", echo_with(0.5f), invalid("echo capacity must be1..=5000ms")},
        {"capacity 5000.5", echo_with(5000.5f), invalid("echo capacity must be1..=5000ms")},
        {"capacity NaN", echo_with(std::nanf("")), invalid("echo capacity must be1..=5000ms")},
        {"capacity 1", echo_with(1.0f), "ok"},
        {"capacity 5000", echo_with(5000.0f), "ok"},
        {"delay beyond capacity", single(EffectNodeSpec(1, EffectKind::echo(200.0f)).with_parameter(P::DelayMs, 300.0)),
         invalid("physical parameter outside domain")},
        {"stages 1", phaser_with(1), invalid("phaser stages must be 2..=12")},
        {"stages 13", phaser_with(13), invalid("phaser stages must be 2..=12")},
        {"stages 2", phaser_with(2), "ok"},
        {"stages 12", phaser_with(12), "ok"},
        {"gain on a lowpass",
         single(EffectNodeSpec(1, EffectKind::equalizer(EqualizerMode::Lowpass)).with_parameter(P::GainDb, 1.0)),
         invalid("parameter does not belong to node")},
        {"gain on a peak",
         single(EffectNodeSpec(1, EffectKind::equalizer(EqualizerMode::Peak)).with_parameter(P::GainDb, 1.0)), "ok"},
        {"voices 2.5", single(plain_node(1, C::Chorus).with_parameter(P::Voices, 2.5)),
         invalid("physical parameter outside domain")},
        {"voices 2", single(plain_node(1, C::Chorus).with_parameter(P::Voices, 2.0)), "ok"},
        {"level NaN", single(plain_node(1, C::Gain).with_parameter(P::Level, kNaN)),
         invalid("physical parameter outside domain")},
        {"frequency above every rate's cap",
         single(EffectNodeSpec(1, EffectKind::equalizer(EqualizerMode::Peak)).with_parameter(P::Frequency, 100000.0)),
         "ok"},
        {"smaller key reported first", two_bad, invalid("physical parameter outside domain")},
        {"no input", no_input, invalid("graph requires exactly one stereo input")},
        {"two inputs", two_inputs, invalid("graph requires exactly one stereo input")},
        {"input fed", fed_input, invalid("input node cannot receive connections")},
        {"unknown output", bad_output, invalid("unknown output identity")},
        {"unknown source", bad_source, invalid("unknown connection source")},
        {"no nodes", EffectDocument{1, {}, 0}, std::string(kLimit)},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(c.doc), c.expected) << c.what;
}

TEST(CompileEffectGraph, NodeAndConnectionLimits) {
    // Builds a line in which each node feeds the next, so n nodes bring n - 1 connections. The
    // default document already supplies the input as node 0, which is why ids start at 1.
    const auto chain = [](std::size_t nodes, std::size_t extra_connections) {
        EffectDocument doc;
        for (std::uint32_t id = 1; id < nodes; ++id)
            doc.nodes.push_back(plain_node(id, C::Mixer).with_input(id - 1, 1.0));
        // Extra connections all run from the input to the last node, so they raise the connection
        // count without adding nodes or a cycle.
        for (std::size_t i = 0; i < extra_connections; ++i) doc.nodes.back().inputs.push_back({0, 0.5});
        doc.output = static_cast<std::uint32_t>(nodes - 1);
        return doc;
    };
    EXPECT_EQ(verdict(chain(64, 0)), "ok");
    // 65 nodes have only 64 connections, so the node limit alone is exceeded.
    EXPECT_EQ(verdict(chain(65, 0)), kLimit);
    // The 63 connections of the line plus 193 extra make exactly 256, the largest count allowed;
    // the next case has 257.
    EXPECT_EQ(verdict(chain(64, 256 - 63)), "ok");
    EXPECT_EQ(verdict(chain(64, 257 - 63)), kLimit);
}

TEST(CompileEffectGraph, ConnectionGains) {
    // Both ends of the range are included, and zero and negative gains are valid.
    for (const double gain : {4.0, -4.0, 0.0}) {
        EffectDocument doc = single(plain_node(1, C::Gain));
        doc.nodes[1].inputs[0].gain = gain;
        EXPECT_EQ(verdict(doc), "ok") << gain;
    }
    // NaN needs its own case because it compares false with both bounds, so a test for being too
    // low or too high would let it through.
    for (const double gain : {4.000001, -4.000001, kNaN, kInf, -kInf}) {
        EffectDocument doc = single(plain_node(1, C::Gain));
        doc.nodes[1].inputs[0].gain = gain;
        EXPECT_EQ(verdict(doc), invalid("connection gain outside-4..=4")) << gain;
        doc.nodes[1].inputs[0].source = 77;  // the gain is checked before the source
        EXPECT_EQ(verdict(doc), invalid("connection gain outside-4..=4")) << gain;
    }
}

TEST(CompileEffectGraph, OrderTakesTheSmallestReadyIdAndKeepsDuplicates) {
    EffectDocument doc;
    // The nodes are stored out of id order, so positions and ids cannot be confused. Node 1 has
    // the smallest id but must wait for 9 and 7, and so comes last.
    doc.nodes = {plain_node(9, C::Gain), plain_node(2, C::Gain), plain_node(5, C::Gain), input_node(7),
                 plain_node(1, C::Mixer).with_input(9, 1.0).with_input(7, 0.5).with_input(7, 0.5)};
    doc.output = 1;
    const auto graph = compile_effect_graph(doc);
    ASSERT_TRUE(graph.has_value());
    // The order holds positions in the node list, not ids: id 2 sits at position 1 and id 9 at
    // position 0.
    EXPECT_EQ(graph->order, (std::vector<std::size_t>{1, 2, 3, 0, 4}));  // ids 2, 5, 7, 9, 1
    EXPECT_EQ(graph->output, 4u);
    // Sources are resolved to positions too, 9 to 0 and 7 to 3. The two equal connections from 7
    // must both remain, as each contributes its own 0.5.
    EXPECT_EQ(graph->inputs[4], (std::vector<ResolvedInput>{{0, 1.0}, {3, 0.5}, {3, 0.5}}));
    EXPECT_TRUE(doc.validate().has_value());

    EffectDocument self = single(plain_node(1, C::Gain));
    // The node keeps its valid connection from the input but also waits for itself, so it can
    // never become ready.
    self.nodes[1].inputs.push_back({1, 1.0});
    EXPECT_EQ(verdict(self), invalid("graph contains a cycle"));
    EffectDocument loop = single(plain_node(1, C::Gain));
    loop.nodes.push_back(plain_node(2, C::Gain).with_input(1, 1.0));
    // Closes a loop of two: node 2 already reads node 1, and now node 1 reads node 2.
    loop.nodes[1].inputs.push_back({2, 1.0});
    EXPECT_EQ(verdict(loop), invalid("graph contains a cycle"));
    // Validating a document must give the same error text as compiling it.
    EXPECT_EQ(loop.validate().error().message(), invalid("graph contains a cycle"));
}

}  // namespace
}  // namespace orrin::fx
