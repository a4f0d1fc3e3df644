// Small documents the graph tests build on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orrin/fx/graph/document.hpp"

namespace orrin::fx::testing {

using P = EffectParameter;
using C = EffectKindCode;

inline EffectNodeSpec input_node(std::uint32_t id = 0) { return EffectNodeSpec(id, EffectKind()); }

inline EffectNodeSpec plain_node(std::uint32_t id, EffectKindCode code) {
    return EffectNodeSpec(id, EffectKind::plain(code));
}

// The worked echo example: input 0 feeding an echo 1 (capacity 350 ms).
inline EffectDocument echo_example() {
    // A new document already holds input node 0, so the echo lands at nodes[1]; pushing another
    // input here would give two nodes with id 0.
    EffectDocument doc;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::echo(350.0f))
                            .with_parameter(P::DelayMs, 250.0)
                            .with_parameter(P::Feedback, 0.35)
                            .with_parameter(P::Mix, 0.25)
                            .with_input(0, 1.0));
    doc.output = 1;
    return doc;
}

// Input 0 feeding one node of `code`, which is the output.
inline EffectDocument single(EffectNodeSpec node, std::uint32_t schema_version = 18) {
    EffectDocument doc;
    doc.schema_version = schema_version;
    // Takes the id before the node is moved from on the next line. The id must not be 0, which the
    // document's own input node already uses.
    doc.output = node.id;
    doc.nodes.push_back(std::move(node).with_input(0, 1.0));
    return doc;
}

// The kinds with a structural field take one chosen value of it; the
// equalizer and soft clipper render each mode.
inline std::vector<EffectKind> rendered_kinds() {
    std::vector<EffectKind> out;
    // Starts at 1 because byte 0 is the input, which does no processing. With 35 kind bytes the
    // result has 41 entries: 32 kinds once, five equalizer modes and four clipper modes.
    for (std::uint8_t byte = 1; byte < kEffectKindCount; ++byte) {
        const auto code = static_cast<EffectKindCode>(byte);
        if (code == C::Equalizer) {
            for (std::uint8_t m = 0; m < 5; ++m) out.push_back(EffectKind::equalizer(static_cast<EqualizerMode>(m)));
        } else if (code == C::SoftClipper) {
            for (std::uint8_t m = 0; m < 4; ++m)
                out.push_back(EffectKind::soft_clipper(static_cast<SoftClipperMode>(m)));
        } else if (code == C::Echo) {
            out.push_back(EffectKind::echo(500.0f));
        } else if (code == C::Phaser) {
            out.push_back(EffectKind::phaser(4));
        } else if (code == C::Expander) {
            out.push_back(EffectKind::expander(ExpanderLookahead::Short));
        } else {
            // Every kind not named above is built without a structural value, so a new kind that
            // carries one needs its own branch.
            out.push_back(EffectKind::plain(code));
        }
    }
    return out;
}

// Has the same nodes, values and output as echo_example(). The adjacent literals join into one
// line without spaces or breaks, so an exact text comparison depends on the key order and the
// number format as written.
inline constexpr std::string_view kEchoText =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]},)"
    R"({"id":1,"kind":{"echo":{"maximum_delay_ms":350.0}},"parameters":{"delay_ms":250.0,"feedback":0.35,"mix":0.25},)"
    R"("inputs":[{"source":0,"gain":1.0}]}],"output":1})";

inline constexpr std::string_view kPassThroughText =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":0})";

}  // namespace orrin::fx::testing
