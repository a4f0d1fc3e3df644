// Bringing a sound into an edit session's identity space: every identity of
// the sound (modules, effects, macros, sample, wavetable and spectrum banks)
// rewritten through a correspondence, so that a loaded or imported sound never
// reuses an identity the session's history has handed out.
#pragma once

#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/variation/replay/wire.hpp"

namespace orrin::sound_design {

struct ReplayRestoration {
    PreparedEdit edit;
    SoundDocument document;
    Correspondence correspondence;

    PreparedEdit into_document() && { return std::move(edit); }
};

// The source sound with every identity rewritten through the correspondence,
// compiled against `second`'s program and digested.
Result<SoundDocument, AuthoringError> apply_correspondence(const Correspondence& correspondence,
                                                           const SoundDocument& source, const SoundDocument& second,
                                                           const std::optional<AllocationHistoryHandle>& history);

// The document under fresh identities from the transaction's reservations,
// set into the transaction.
Result<ReplayRestoration, AuthoringError> check_replay_correspondence(EditTransaction transaction,
                                                                      const SoundDocument& document);

}  // namespace orrin::sound_design
