/*
 * Checks the JSON readers and writers for the parts of a patch graph: nodes, mapping values,
 * cables, endpoints, modulations, parameter keys and macros, as well as their debug texts. Small
 * JSON snippets go through read_as with the reader under test, and results go back through compact
 * with the matching writer, so defaults and omitted fields show in the text. Errors are compared
 * by text; they carry no position here, except for those raised inside a mapping value. The
 * writers must also refuse a bad parameter index before they emit anything.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <limits>
#include <string>

#include "json_test_support.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/graph_json.hpp"

namespace orrin::synth {
namespace {

using testing::compact;
using testing::read_as;

std::string compact_node(const NodeSpec& node) { return compact(node, write_node_spec); }

// A node needs just an id and a kind. Optional fields at their defaults are dropped on writing,
// but parameters is written even when empty, so the shortest input does not come back unchanged.
TEST(PatchGraph, NodeEntryDefaultsAndOmissions) {
    auto minimal = read_as<NodeSpec>(R"({"id":4,"kind":{"type":"vca"}})", read_node_spec);
    ASSERT_TRUE(minimal) << minimal.error().message();
    NodeSpec expected;
    expected.id = NodeId{4};
    expected.kind = NodeKind(NodeKindCode::Vca);
    EXPECT_EQ(*minimal, expected);
    // An empty parameter map still has a precision, and without any entry to tell otherwise it is
    // Binary32.
    EXPECT_EQ(minimal->parameters.precision(), MapPrecision::Binary32);
    EXPECT_EQ(compact_node(*minimal), R"({"id":4,"kind":{"type":"vca"},"parameters":{}})");

    // null and absent options read alike and are not written back.
    auto nulls = read_as<NodeSpec>(
        R"({"id":4,"kind":{"type":"vca"},"sync_filter":null,"stochastic_identity":null,"parameters":{}})",
        read_node_spec);
    ASSERT_TRUE(nulls) << nulls.error().message();
    EXPECT_EQ(*nulls, expected);

    // Every field set, in the array form; written as an object in field order.
    auto full = read_as<NodeSpec>(
        R"([9,["oscillator","saw"],7,{"triangle":null},"moment20","accurate","accurate","binary64","binary64",)"
        R"("accurate","binary64","binary64","binary64",{"level":0.5}])",
        read_node_spec);
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->stochastic_identity, 7u);
    EXPECT_EQ(full->sync_filter, SyncFilter::Triangle);
    EXPECT_EQ(compact_node(*full),
              R"({"id":9,"kind":{"type":"oscillator","waveform":"saw"},"stochastic_identity":7,)"
              R"("sync_filter":"triangle","phase_source_law":"moment20","lfo_phase_law":"accurate",)"
              R"("oscillator_phase_law":"accurate","oscillator_tuning_law":"binary64",)"
              R"("oscillator_precision":"binary64","envelope_law":"accurate","filter_numerics":"binary64",)"
              R"("function_numerics":"binary64","fm_numerics":"binary64","parameters":{"level":0.5}})");
}

// A bare number is a binary32 value and an object with the key binary64 is a binary64 value. The
// form therefore carries the precision, and the writer must keep it: 0.1 and {"binary64":0.1} are
// different values.
TEST(PatchGraph, MappingValues) {
    // Parse errors and reader errors leave through the same result type. The document ends with
    // this call, so the value returned cannot depend on it.
    auto read = [](std::string_view text) -> Result<MappingValue, json::Error> {
        ORRIN_ASSIGN_OR_RETURN(const auto doc, json::Document::parse(text));
        return read_mapping_value(doc.root());
    };
    EXPECT_EQ(*read("1.5"), MappingValue::binary32(1.5f));
    EXPECT_EQ(*read(R"( {"binary64": 1.5})"), MappingValue::binary64(1.5));
    EXPECT_EQ(*read("-2"), MappingValue::binary32(-2.0f));

    // 0.1 is kept as the nearest binary32 and written back as 0.1.
    const auto tenth = read("0.1");
    ASSERT_TRUE(tenth);
    // Comparing bits demands the very same float, where a tolerant comparison would accept a
    // neighbour. On output the digits have to be chosen for a float: widened to double first, this
    // value would print as 0.10000000149011612.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(tenth->binary32_value()), std::bit_cast<std::uint32_t>(0.1f));
    EXPECT_EQ(compact(*tenth, [](json::Writer& w, const MappingValue& v) { write_mapping_value(w, v); }), "0.1");
    EXPECT_EQ(
        compact(MappingValue::binary64(0.1), [](json::Writer& w, const MappingValue& v) { write_mapping_value(w, v); }),
        R"({"binary64":0.1})");

    // Failures inside the value carry the position within the value's own text
    // (the document's position follows; see the patch document tests).
    auto cable = [](std::string_view scale) {
        return read_as<Cable>(fmt::format(R"({{"from":[1,0],"to":[2,0],"scale":{},"offset":0}})", scale), read_cable);
    };
    EXPECT_EQ(cable(R"({"binary64":1.5,"x":1})").error().text(),
              "unknown field `x`, expected `binary64` at line 1 column 19");
    EXPECT_EQ(cable(R"("1.5")").error().text(), "invalid type: string \"1.5\", expected f32 at line 1 column 5");
    EXPECT_EQ(cable(R"({})").error().text(), "missing field `binary64` at line 1 column 2");
    // The largest finite float is about 3.4e38, so 1e39 fits a double but not the binary32 that a
    // bare number stands for. It is refused rather than turned into infinity.
    EXPECT_EQ(cable("1e39").error().text(), "number out of range at line 1 column 4");
    EXPECT_EQ(cable(R"([1.5])").error().text(), "invalid type: sequence, expected f32 at line 1 column 5");
}

TEST(PatchGraph, RecordRefusals) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const auto endpoint = [](std::string_view t) { return read_as<Endpoint>(t, read_endpoint); };
    // The largest u32 and u8 values must pass; one more of either, 4294967296 or 256, is refused
    // in the table below instead of wrapping to 0.
    EXPECT_EQ(*endpoint(R"({"node":4294967295,"port":255})"), (Endpoint{NodeId{4294967295u}, 255}));
    // A number with a fraction part is refused even when it is whole, as 1.0 is. A repeated key is
    // an error, so neither the first nor the last value wins. With two known fields the message
    // joins them with "or"; longer lists use "one of".
    const Case endpoints[] = {
        {R"({"node":1,"port":256})", "invalid value: integer `256`, expected u8"},
        {R"({"node":-1,"port":0})", "invalid value: integer `-1`, expected u32"},
        {R"({"node":1.0,"port":0})", "invalid type: floating point `1.0`, expected u32"},
        {R"({"node":4294967296,"port":0})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"node":1,"port":0,"node":2})", "duplicate field `node`"},
        {R"({"node":1,"pin":0})", "unknown field `pin`, expected `node` or `port`"},
        {R"([1])", "invalid length 1, expected struct Endpoint with 2 elements"},
        {R"("1:0")", "invalid type: string \"1:0\", expected struct Endpoint"},
    };
    for (const Case& c : endpoints) EXPECT_EQ(endpoint(c.text).error().text(), c.message) << c.text;

    // In the object form the message names the absent field, while the array form can just report
    // how many elements it found.
    const Case others[] = {
        {R"({"from":[1,0],"to":[2,0],"scale":1})", "missing field `offset`"},
        {R"([[1,0],[2,0],1])", "invalid length 3, expected struct Cable with 4 elements"},
        {R"({"from":[1,0],"to":[2,0],"scale":1,"offset":0,"gain":1})",
         "unknown field `gain`, expected one of `from`, `to`, `scale`, `offset`"},
    };
    for (const Case& c : others) EXPECT_EQ(read_as<Cable>(c.text, read_cable).error().text(), c.message) << c.text;

    EXPECT_EQ(
        read_as<ParameterModulation>(R"({"from":[1,0],"target":[2,"cutoff"],"scale":1})", read_parameter_modulation)
            .error()
            .text(),
        "missing field `offset`");
    EXPECT_EQ(read_as<ParameterModulation>("7", read_parameter_modulation).error().text(),
              "invalid type: integer `7`, expected struct ParameterModulation");
    EXPECT_EQ(read_as<ParameterKey>(R"({"node":1,"parameter":15})", read_parameter_key).error().text(),
              "invalid type: integer `15`, expected a known scalar or bounded indexed parameter");
    // Names are case-sensitive: "cutoff" is the JSON spelling, and "Cutoff" is the one used in
    // debug texts.
    EXPECT_EQ(read_as<ParameterKey>(R"({"node":1,"parameter":"Cutoff"})", read_parameter_key).error().text(),
              "unknown parameter identity Cutoff");
    // The outer array is the route and the inner one is its target, so the depth is what is
    // lacking and the length found is 1.
    EXPECT_EQ(read_as<MacroRoute>(R"([[1,"level"]])", read_macro_route).error().text(),
              "invalid length 1, expected struct MacroRoute with 2 elements");
    EXPECT_EQ(read_as<NodeSpec>(R"([])", read_node_spec).error().text(),
              "invalid length 0, expected struct NodeSpec with 14 elements");
    EXPECT_EQ(
        read_as<NodeSpec>(R"({"id":1,"kind":{"type":"vca"},"sync_filter":"linear"})", read_node_spec).error().text(),
        "unknown variant `linear`, expected `triangle` or `cubic`");
    EXPECT_EQ(
        read_as<NodeSpec>(R"({"id":1,"kind":{"type":"vca"},"stochastic_identity":-3})", read_node_spec).error().text(),
        "invalid value: integer `-3`, expected u32");
}

TEST(PatchGraph, Macros) {
    // Unlike a node's parameters, routes has no default. An empty list must be spelled out, and
    // the writer spells it out as well.
    EXPECT_EQ(read_as<MacroSpec>(R"({"id":0,"name":"m","value":0.5})", read_macro).error().text(),
              "missing field `routes`");
    auto macro = read_as<MacroSpec>(R"({"id":3,"name":"Tone","value":0.5,"routes":[]})", read_macro);
    ASSERT_TRUE(macro) << macro.error().message();
    EXPECT_EQ(compact(*macro, write_macro), R"({"id":3,"name":"Tone","value":0.5,"routes":[]})");

    auto routed = read_as<MacroSpec>(
        R"([1,"Cut",{"binary64":0.25},[{"target":{"node":2,"parameter":"partial_level_03"},"depth":-2}]])", read_macro);
    ASSERT_TRUE(routed) << routed.error().message();
    ASSERT_EQ(routed->routes.size(), 1u);
    // Indexed names count from 1 in JSON and from 0 in ParameterId, so partial_level_03 becomes
    // index 2. Writing has to add the one back to return the same name.
    EXPECT_EQ(routed->routes[0].target, (ParameterKey{NodeId{2}, ParameterId(ParameterCode::PartialLevel, 2)}));
    EXPECT_EQ(compact(*routed, write_macro),
              R"({"id":1,"name":"Cut","value":{"binary64":0.25},"routes":[{"target":{"node":2,)"
              R"("parameter":"partial_level_03"},"depth":-2.0}]})");
    EXPECT_EQ(read_as<MacroSpec>(R"({"id":0,"name":"m","value":0.5,"routes":[{"target":[1,"level"]}]})", read_macro)
                  .error()
                  .text(),
              "missing field `depth`");
}

TEST(PatchGraph, WritersRefuseIdentifiersPastTheirBound) {
    const ParameterId past(ParameterCode::PartialLevel, 64);
    // The writers run inside an open array, so a fragment emitted by a failing one would stay
    // visible in the finished text.
    json::Writer w(json::Layout::Compact);
    w.begin_array();
    NodeSpec node;
    node.parameters.set(past, MappingValue::binary32(1.0f));
    // The bad identifier sits in the parameters, which come last in the written object. The
    // refusal must still come before the object is opened, or the start of a node would be left
    // behind in the output.
    EXPECT_EQ(write_node_spec(w, node).error().text(), "indexed parameter exceeds its bound");
    MacroSpec macro;
    macro.routes.push_back({ParameterKey{NodeId{1}, past}, MappingValue::binary32(1.0f)});
    EXPECT_FALSE(write_macro(w, macro));
    EXPECT_FALSE(write_parameter_modulation(w, {Endpoint{}, ParameterKey{NodeId{1}, past}}));
    w.end_array();
    EXPECT_EQ(*std::move(w).finish(), "[]");  // nothing was written
}

// These texts differ from JSON on purpose of display: an index is shown from 0, so PartialRatio(4)
// is the fifth partial, and a value names its precision. A whole number keeps its fraction, so
// negative zero is -0.0 here, while the messages of PatchError print -0. The form of ParameterKey
// is the one those messages embed.
TEST(PatchGraph, DebugTexts) {
    EXPECT_EQ(debug(NodeId{3}), "NodeId(3)");
    EXPECT_EQ(debug(ParameterKey{NodeId{3}, ParameterId(ParameterCode::Cutoff)}),
              "ParameterKey { node: NodeId(3), parameter: Cutoff }");
    EXPECT_EQ(debug(ParameterKey{NodeId{0}, ParameterId(ParameterCode::PartialRatio, 4)}),
              "ParameterKey { node: NodeId(0), parameter: PartialRatio(4) }");
    const Cable cable{Endpoint{NodeId{1}, 0}, Endpoint{NodeId{2}, 7}, MappingValue::binary32(1.5f),
                      MappingValue::binary64(-0.0)};
    EXPECT_EQ(debug(cable),
              "Cable { from: Endpoint { node: NodeId(1), port: 0 }, to: Endpoint { node: NodeId(2), port: 7 }, "
              "scale: Binary32(1.5), offset: Binary64(-0.0) }");
    // NaN and infinities have a debug text although the JSON writer refuses non-finite numbers, so
    // a value that cannot be saved can still be shown.
    EXPECT_EQ(debug(MappingValue::binary32(std::numeric_limits<float>::quiet_NaN())), "Binary32(NaN)");
    EXPECT_EQ(debug(MappingValue::binary64(-std::numeric_limits<double>::infinity())), "Binary64(-inf)");
}

}  // namespace
}  // namespace orrin::synth
