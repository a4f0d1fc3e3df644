/*
 * Checks the view of an effect graph as a serial chain and the edits made through that view.
 * project_effect_chain gives a projection only if the nodes form one line from the Input to the
 * output; exchange_stages and remove_stage then return a rewritten document or an error and leave
 * the source document alone. Most tests start from chain_of_two and compare connections, output
 * and refusal text. The last test covers the bus setup derived from a sound.
 */
#include "orrin/sound_design/effects/chain.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

// One text serves unknown stages and the Input alike.
constexpr std::string_view kNoStage = "choose an existing effect stage; stereo Input cannot move or be removed";

// The gain belongs to the connection into the stage, not to the stage's own Level parameter.
fx::EffectNodeSpec gain_stage(std::uint32_t id, std::uint32_t source, double gain) {
    return fx::EffectNodeSpec(id, fx::EffectKind::plain(fx::EffectKindCode::Gain)).with_input(source, gain);
}

// Input 0 → A 1 (gain 0.5) → B 2 (gain 0.25), output B.
fx::EffectDocument chain_of_two() {
    // A new document already holds the Input as node 0, so the two stages land at nodes[1] and
    // nodes[2], where the tests below edit them by index.
    fx::EffectDocument doc;
    doc.nodes.push_back(gain_stage(1, 0, 0.5));
    doc.nodes.push_back(gain_stage(2, 1, 0.25));
    doc.output = 2;
    return doc;
}

// Returns a reference into doc, so doc must outlive the result.
const fx::EffectConnection& input_of(const fx::EffectDocument& doc, std::uint32_t id) {
    for (const fx::EffectNodeSpec& n : doc.nodes) {
        if (n.id == id) return n.inputs.at(0);
    }
    ADD_FAILURE() << "no node " << id;
    // Static because a reference is returned: after the recorded failure the caller still gets a
    // valid object to compare.
    static const fx::EffectConnection none;
    return none;
}

std::string chain_refusal(const Result<fx::EffectDocument, AuthoringError>& result) {
    return result ? "" : result.error().text();
}

TEST(EffectChain, ProjectsInSignalOrder) {
    const fx::EffectDocument doc = chain_of_two();
    const auto projection = project_effect_chain(doc);
    ASSERT_TRUE(projection.has_value());
    EXPECT_EQ(projection->stages, (std::vector<std::uint32_t>{0, 1, 2}));
    // The projection refers to the caller's document, which therefore has to stay alive as long as
    // the projection is used.
    EXPECT_EQ(&projection->document.get(), &doc);

    fx::EffectDocument out_of_order = doc;
    // The order comes from following connections, so storing node 2 ahead of node 1 must not
    // change it.
    std::swap(out_of_order.nodes[1], out_of_order.nodes[2]);
    ASSERT_TRUE(project_effect_chain(out_of_order).has_value());
    EXPECT_EQ(project_effect_chain(out_of_order)->stages, (std::vector<std::uint32_t>{0, 1, 2}));

    const fx::EffectDocument alone = fx::EffectDocument::pass_through();
    const auto only_input = project_effect_chain(alone);
    ASSERT_TRUE(only_input.has_value());
    EXPECT_EQ(only_input->stages, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(chain_refusal(only_input->remove_stage(0)), kNoStage);
    // Equal ids do not excuse the Input: the exchange is refused even though it would change
    // nothing.
    EXPECT_EQ(chain_refusal(only_input->exchange_stages(0, 0)), kNoStage);
}

TEST(EffectChain, NonSerialDocumentsHaveNoProjection) {
    const std::vector<std::pair<std::string, std::function<void(fx::EffectDocument&)>>> cases = {
        {"output not at the end", [](fx::EffectDocument& d) { d.output = 1; }},
        {"unreached node", [](fx::EffectDocument& d) { d.nodes.push_back(gain_stage(3, 9, 1.0)); }},
        {"two inputs", [](fx::EffectDocument& d) { d.nodes.push_back(fx::EffectNodeSpec(3, fx::EffectKind())); }},
        {"input with a connection",
         [](fx::EffectDocument& d) {
             // Closes a ring 0 → 1 → 2 → 0, so the Input is no longer a start.
             d.nodes[0].inputs.push_back({2, 1.0});
         }},
        {"duplicated id", [](fx::EffectDocument& d) { d.nodes[2].id = 1; }},
        {"node with two inputs",
         [](fx::EffectDocument& d) {
             d.nodes[2].inputs.push_back({0, 1.0});
         }},
        {"stage read twice", [](fx::EffectDocument& d) { d.nodes.push_back(gain_stage(3, 1, 1.0)); }},
        {"node without input", [](fx::EffectDocument& d) { d.nodes[2].inputs.clear(); }},
        {"empty", [](fx::EffectDocument& d) { d.nodes.clear(); }},
        {"no input node", [](fx::EffectDocument& d) { d.nodes.erase(d.nodes.begin()); }},
        {"cycle back to a stage",
         [](fx::EffectDocument& d) {
             // Stages 1 and 2 now read each other. A walk back from output 2 goes 2, 1, 2 and
             // never meets the Input, so the projection has to notice the repeat to finish.
             d.nodes[1].inputs[0].source = 2;
             d.nodes.push_back(gain_stage(3, 0, 1.0));
         }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        fx::EffectDocument doc = chain_of_two();
        edit(doc);
        EXPECT_FALSE(project_effect_chain(doc).has_value());
    }
}

// Stages swap places and take their input gains along: 0 → 1 (0.5) → 2 (0.25) becomes 0 → 2 (0.25)
// → 1 (0.5), and the output moves to stage 1.
TEST(EffectChain, ExchangeKeepsEachStagesOwnGain) {
    const fx::EffectDocument doc = chain_of_two();
    const auto projection = project_effect_chain(doc);
    ASSERT_TRUE(projection.has_value());

    const auto exchanged = projection->exchange_stages(1, 2);
    ASSERT_TRUE(exchanged) << exchanged.error().message();
    EXPECT_EQ(input_of(*exchanged, 2), (fx::EffectConnection{0, 0.25}));
    EXPECT_EQ(input_of(*exchanged, 1), (fx::EffectConnection{2, 0.5}));
    EXPECT_EQ(exchanged->output, 1u);
    EXPECT_EQ(doc, chain_of_two());

    const auto same = projection->exchange_stages(2, 2);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, doc);

    EXPECT_EQ(chain_refusal(projection->exchange_stages(0, 1)), kNoStage);
    EXPECT_EQ(chain_refusal(projection->exchange_stages(1, 0)), kNoStage);
    EXPECT_EQ(chain_refusal(projection->exchange_stages(1, 9)), kNoStage);
    // Pins the length of the text, so a reworded message needs this number changed as well.
    EXPECT_EQ(std::string(kNoStage).size(), 71u);
}

TEST(EffectChain, RemovalRelinksTheFollowerOrMovesTheOutput) {
    const fx::EffectDocument doc = chain_of_two();
    const auto projection = project_effect_chain(doc);
    ASSERT_TRUE(projection.has_value());

    const auto without_b = projection->remove_stage(2);
    ASSERT_TRUE(without_b);
    // Stage 2 was last, so the output falls back to stage 1, which fed it.
    EXPECT_EQ(without_b->output, 1u);
    EXPECT_EQ(without_b->nodes.size(), 2u);

    const auto without_a = projection->remove_stage(1);
    ASSERT_TRUE(without_a);
    // Stage 2 now reads the Input and keeps its own 0.25; it neither takes over 0.5 nor multiplies
    // the two to 0.125.
    EXPECT_EQ(input_of(*without_a, 2), (fx::EffectConnection{0, 0.25}));
    EXPECT_EQ(without_a->output, 2u);

    EXPECT_EQ(chain_refusal(projection->remove_stage(0)), kNoStage);
    EXPECT_EQ(chain_refusal(projection->remove_stage(7)), kNoStage);
}

TEST(EffectChain, ARewriteThatFailsValidationIsInvalidWithTheGraphText) {
    // A gain above the graph's limit validates nowhere; the gesture reports it as Invalid.
    fx::EffectDocument doc = chain_of_two();
    doc.nodes[1].parameters[fx::EffectParameter::Level] = 1e9;
    // Projection looks at the connections and accepts the bad level; only the rewrite is
    // validated.
    const auto projection = project_effect_chain(doc);
    ASSERT_TRUE(projection.has_value());
    const auto result = projection->remove_stage(2);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), AuthoringError::Kind::Invalid);
    // Removing stage 2 leaves the offending stage 1 in place, so the shorter document fails with
    // the same message as the full one.
    EXPECT_EQ(result.error().text(), doc.validate().error().message());
}

TEST(EffectChain, SoundEffectsSetup) {
    EXPECT_TRUE(sound_effects_setup(sound(small_patch())).empty());
    const std::vector<fx::EffectBusSpec> buses = sound_effects_setup(sound(small_patch(), echo_effects()));
    EXPECT_EQ(buses, fx::single_bus_setup(echo_effects()));
    EXPECT_EQ(buses.size(), 1u);
}

}  // namespace
}  // namespace orrin::sound_design
