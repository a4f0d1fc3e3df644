// Reads arbitrary bytes as an effects setup with the stored-document reader,
// then validates, measures and plans it. A setup the reader takes is either
// refused with one error or every one of its graphs plans at 48 kHz (or hits
// the buffer limit), and the setup is never changed by the checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/plan.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/synth/effect/setup_json.hpp"

namespace {

using orrin::fx::EffectGraphError;

bool limit(const EffectGraphError& e) { return e.kind() == EffectGraphError::Kind::LimitExceeded; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto setup = orrin::synth::effects_setup_from_json(bytes);
    if (!setup) return 0;
    const orrin::synth::EffectsSetup before = *setup;
    const auto valid = orrin::fx::validate_effects_setup(*setup, 256);
    if (!valid) {
        if (valid.error().message().empty()) std::abort();
        return 0;
    }
    if (!orrin::fx::validated_setup_latency(*setup, 256)) std::abort();
    for (const float rate : {8000.0f, 48000.0f, 384000.0f}) {
        const auto prepared = orrin::fx::prepare_effects_setup(*setup, 256, rate);
        if (!prepared && !limit(prepared.error())) std::abort();
    }
    for (const auto& bus : setup->buses) {
        const auto doc = orrin::fx::effect_document_from_json(bus.graph);
        if (!doc) std::abort();
        const auto plan = orrin::fx::plan_effect_graph(*doc, 48000.0f);
        if (!plan && !limit(plan.error())) std::abort();
        if (plan && plan->buffer_bytes != orrin::fx::effect_graph_buffer_bytes(*doc, 48000.0f)) std::abort();
    }
    if (!(*setup == before)) std::abort();
    return 0;
}
