// The processor's editor-request handlers: each holds the host authoring lock
// for its whole call and works on the session owner's control half, so
// requests are serialised with setState, getState and setupProcessing while
// the audio thread keeps rendering.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "orrin/fx/graph/document.hpp"
#include "orrin/plugin/bridge/dispatch.hpp"

namespace orrin::plugin {

struct ProcessorData;

inline constexpr std::string_view kAuthoringLockPoisoned = "host authoring lock poisoned";
inline constexpr std::string_view kControlLockPoisoned = "host control lock poisoned";
inline constexpr std::string_view kObservationLockPoisoned = "host observation lock poisoned";
inline constexpr std::string_view kDiagnosticLockPoisoned = "host diagnostic lock poisoned";
inline constexpr std::string_view kInvalidEffectLatency = "invalid output effect latency";

// The latency admit and import store for a candidate's output effects:
// kInvalidEffectLatency when it cannot be computed or passes 32 bits.
Result<std::uint32_t, service::editor::EditorSessionError> candidate_effect_latency(const fx::EffectDocument& effects);

// Handlers over `data`, which must outlive them.
std::unique_ptr<EditorRequestHandlers> processor_request_handlers(ProcessorData& data);

}  // namespace orrin::plugin
