/*
 * Checks the text that identifies a wavetable node: a compact JSON array of its bank and its
 * phase_source_law, with null for a missing one. Nodes of another kind, or whose kind is absent or
 * not an object, give no signature.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "orrin/json/document.hpp"
#include "orrin/synth/modular/patch/wavetable_signature.hpp"

namespace orrin::synth {
namespace {

std::optional<std::string> signature(std::string_view node) {
    auto doc = json::Document::parse(node);
    EXPECT_TRUE(doc.has_value()) << node;
    return wavetable_node_signature(doc->root());
}

TEST(WavetableSignature, OnlyWavetableNodesHaveOne) {
    // A repeated bank takes the last value, here 7. Numbers are rewritten, not copied, so 1.5e3
    // becomes 1500.0. The type name must match in case, so Wavetable gives nothing.
    const struct {
        const char* node;
        std::optional<std::string> expected;
    } cases[] = {
        {R"({"id": 1, "kind": {"type": "wavetable", "bank": 3}, "phase_source_law": "moment20"})", R"([3,"moment20"])"},
        {R"({"id": 1, "kind": {"type": "wavetable", "bank": 3}})", "[3,null]"},
        {R"({"id": 1, "kind": {"type": "wavetable"}, "phase_source_law": {"moment20": null}})",
         R"([null,{"moment20":null}])"},
        {R"({"kind": {"bank": 2.50, "type": "wavetable", "bank": 7}})", "[7,null]"},
        {R"({"kind": {"type": "wavetable", "bank": 1.5e3}})", "[1500.0,null]"},
        {R"({"id": 1, "kind": {"type": "oscillator"}, "phase_source_law": "moment20"})", std::nullopt},
        {R"({"id": 1, "kind": {"type": "Wavetable", "bank": 3}})", std::nullopt},
        {R"({"id": 1, "kind": ["wavetable", 3]})", std::nullopt},
        {R"({"id": 1})", std::nullopt},
        {R"(["wavetable"])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(signature(c.node), c.expected) << c.node;
}

}  // namespace
}  // namespace orrin::synth
