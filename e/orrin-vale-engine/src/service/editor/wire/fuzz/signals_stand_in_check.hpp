// Stands in for the editor session's hosted-observation check (which lives
// above the wire) in the wire's own tests and fuzz targets: the status check,
// at most 16 packets and a rate of 8000..=384000 Hz.
#pragma once

#include "orrin/service/editor/wire/codec/signals.hpp"

namespace orrin::service::editor {

inline Status<EditorSessionError> stand_in_check(const synth_host::HostedObservationSnapshot& snapshot) {
    const auto status = snapshot.status.status();
    if (!status) {
        return std::unexpected(EditorSessionError::message(synth_host::message(status.error())));
    }
    if (snapshot.count > 16 || snapshot.source_rate < 8000 || snapshot.source_rate > 384000) {
        return std::unexpected(EditorSessionError::message(kInvalidHostedObservationSnapshot));
    }
    return {};
}

}  // namespace orrin::service::editor
