// Output-effects admission: before the GUI accepts a new design it asks
// whether the running audio can take it as parameter commands, and when it
// cannot, prepares the chain or replacement ahead, off the engine worker,
// into the session's prepared-design slot (PlaybackSession::admit_output_effects).
#pragma once

#include "orrin/fx/graph/document.hpp"

namespace orrin::service {

// Equal versions, outputs and nodes in order: ids, kinds with their payloads,
// inputs (gains bit for bit) and stored values bit for bit, so 0.0 and -0.0
// differ and so does a NaN from itself.
bool effect_documents_equal(const fx::EffectDocument& a, const fx::EffectDocument& b) noexcept;

}  // namespace orrin::service
