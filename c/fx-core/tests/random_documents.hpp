// Random valid effect documents for the property tests.
#pragma once

#include <cmath>
#include <random>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/graph/kind.hpp"

namespace orrin::fx::testing {

struct RandomDocumentOptions {
    // Random values for about half of each node's controls, and random input gains.
    bool random_values = false;
};

inline EffectKind random_kind(std::mt19937_64& rng) {
    const auto code = static_cast<EffectKindCode>(1 + rng() % (kEffectKindCount - 1));
    switch (effect_kind_record(code).field) {
        case KindField::MaximumDelayMs:
            return EffectKind::echo(std::uniform_real_distribution<float>(1.0f, 5000.0f)(rng));
        case KindField::Stages: return EffectKind::phaser(2 + static_cast<std::uint32_t>(rng() % 11));
        case KindField::None: return EffectKind::plain(code);
        default: return EffectKind::from_bits(code, static_cast<std::uint32_t>(rng() % 4));
    }
}

// A value in the descriptor's range, whole for integral controls.
inline double random_value(std::mt19937_64& rng, const EffectParameterDescriptor& d) {
    const double v = std::uniform_real_distribution<double>(d.minimum, d.maximum)(rng);
    return d.integer ? std::round(v) : v;
}

// Input 0 and up to 63 nodes, each fed by one to three earlier nodes.
inline EffectDocument random_document(std::mt19937_64& rng, RandomDocumentOptions options = {}) {
    EffectDocument doc;
    doc.schema_version = 18;
    const std::uint32_t count = 2 + static_cast<std::uint32_t>(rng() % 63);
    for (std::uint32_t id = 1; id < count; ++id) {
        EffectNodeSpec node(id, random_kind(rng));
        if (options.random_values) {
            const auto descriptors = effect_parameter_descriptors_at_rate(node.kind, 48000.0f);
            for (const EffectParameterDescriptor& d : *descriptors) {
                if (rng() % 2 == 0) node = std::move(node).with_parameter(d.parameter, random_value(rng, d));
            }
        }
        const std::uint32_t inputs = 1 + static_cast<std::uint32_t>(rng() % 3);
        for (std::uint32_t k = 0; k < inputs; ++k) {
            const double gain = options.random_values ? std::uniform_real_distribution<double>(-1.0, 1.0)(rng) : 0.5;
            node = std::move(node).with_input(static_cast<std::uint32_t>(rng() % id), gain);
        }
        doc.nodes.push_back(std::move(node));
    }
    doc.output = static_cast<std::uint32_t>(rng() % count);
    return doc;
}

}  // namespace orrin::fx::testing
