// The new connection's module and port choice.
#include "orrin/vale/workbench/graph/endpoint_choice.hpp"

#include <gtest/gtest.h>

#include "orrin/vale/workbench/effects/edits.hpp"

namespace orrin::vale::workbench {
namespace {

using ulvar::kit::Language;

// Nodes with just an id and a kind, in the given order and without cables, so a test can index
// `nodes` by position.
synth::Patch design_of(std::initializer_list<std::pair<std::uint32_t, synth::NodeKindCode>> nodes) {
    synth::Patch p;
    for (const auto& [id, code] : nodes) {
        synth::NodeSpec n;
        n.id = synth::NodeId{id};
        n.kind = synth::NodeKind(code);
        p.nodes.push_back(n);
    }
    return p;
}

TEST(EndpointChoice, ADesignWithoutInputPortsLeavesTheChoiceEmpty) {
    const Catalog en{{}, {}, Language::English};
    const synth::Patch design = design_of({{4, synth::NodeKindCode::Constant}});
    // The test rests on this: module 4 exists, but offers nothing on the input side.
    ASSERT_TRUE(design.nodes[0].kind.inputs().empty());
    std::optional<std::uint32_t> module = 4;
    std::size_t port = 3;
    // Module and port are passed by reference and corrected in place, here from 4 and 3 to none
    // and 0. The last argument selects the input side when true and the output side when false.
    const EndpointChoiceModel m = endpoint_choice_model(en, design, module, port, true);
    EXPECT_FALSE(module);
    EXPECT_EQ(port, 0u);
    EXPECT_TRUE(m.modules.empty());
    EXPECT_TRUE(m.ports.empty());
    EXPECT_EQ(m.module_text, "");
    EXPECT_EQ(m.port_text, "Choose port");
}

TEST(EndpointChoice, TheSelectionIsRevalidatedAndEntriesNameTheSignalKind) {
    const Catalog en{{}, {}, Language::English};
    const synth::Patch design =
        design_of({{4, synth::NodeKindCode::Constant}, {9, synth::NodeKindCode::StateVariableFilter}});
    // A deleted module, then one without inputs, give way to the first with inputs.
    for (const std::optional<std::uint32_t> start :
         {std::optional<std::uint32_t>(77), std::optional<std::uint32_t>(4), std::optional<std::uint32_t>()}) {
        std::optional<std::uint32_t> module = start;
        std::size_t port = 2;
        endpoint_choice_model(en, design, module, port, true);
        EXPECT_EQ(module, 9u);
        EXPECT_EQ(port, 0u);
    }
    std::optional<std::uint32_t> module = 9;
    // Port 99 is out of range and falls back to 0, while the valid module 9 is kept.
    std::size_t port = 99;
    const EndpointChoiceModel m = endpoint_choice_model(en, design, module, port, true);
    EXPECT_EQ(port, 0u);
    ASSERT_EQ(m.modules.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The list
    // entry goes on after the number, whereas the closed choice reads just #9.
    EXPECT_EQ(m.modules[0].text.rfind("#9 ", 0), 0u);
    EXPECT_EQ(m.module_text, "#9");
    const auto inputs = design.nodes[1].kind.inputs();
    // Starts at the size, meaning not found, so that the assertion below stops the test before
    // `ports` is read past its end.
    std::size_t q = inputs.size();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].name == "q_offset") q = i;
    }
    ASSERT_LT(q, m.ports.size());
    // The escaped bytes are a middle dot in UTF-8. List entries add the signal kind after the port
    // name; the closed choice below shows the name alone.
    EXPECT_EQ(m.ports[q], "q_offset \xc2\xb7 QualityFactor");
    EXPECT_EQ(m.port_text, inputs[0].name);
    // The output side of the constant.
    std::optional<std::uint32_t> out = 4;
    std::size_t out_port = 0;
    endpoint_choice_model(en, design, out, out_port, false);
    // The constant was turned away as an input module, but has an output and so stays chosen here.
    EXPECT_EQ(out, 4u);
    EXPECT_EQ(signal_kind_name(synth::PortSignal::Q), "QualityFactor");
    EXPECT_EQ(signal_kind_name(synth::PortSignal::HalfSteps), "Semitones");
    EXPECT_EQ(signal_kind_name(synth::PortSignal::PerSecond), "SignalPerSecond");
    // A raw value of 13 gets an empty name.
    EXPECT_EQ(signal_kind_name(static_cast<synth::PortSignal>(13)), "");
}

}  // namespace
}  // namespace orrin::vale::workbench
