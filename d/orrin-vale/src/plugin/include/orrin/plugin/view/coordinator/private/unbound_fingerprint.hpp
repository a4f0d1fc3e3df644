// A fingerprint of everything the host panels show from the coordinator: the
// view redraws only when it changes. Zero-keyed SipHash-1-3 in one fixed
// order, integers as 8 little-endian bytes, flags as one byte, each text
// followed by the byte 255 (which no UTF-8 text holds), so the value is the
// same in every run and process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/plugin/view/coordinator/private/unbound.hpp"

namespace orrin::plugin::view {

// The one request in flight, by ticket and the coordinator's kind byte.
struct FingerprintRequest {
    service::editor::RequestTicket ticket;
    std::uint8_t kind = 0;
};

// The observation's admission progress as the status line reads it.
struct FingerprintProgress {
    SessionRevision latest_admitted;
    std::uint64_t installed = 0;
    std::optional<std::uint64_t> last_rendered;
};

// What the coordinator and the view hand in besides the unbound state.
struct CoordinatorFingerprintInput {
    // Counters.
    std::uint64_t connection = 0;
    std::uint64_t refresh_counter = 0;
    std::uint64_t authoring_counter = 0;
    std::uint64_t document_generation = 0;
    std::uint64_t pending_values = 0;
    // Busy flags.
    bool request_pending = false;
    bool admission_pending = false;
    bool not_idle = false;
    bool refresh_pending = false;
    bool blocked = false;
    bool import_open = false;
    std::optional<SessionRevision> session_revision;
    // The observation's state.
    std::optional<UnboundObservation> observation;
    std::optional<std::uint64_t> status_time;  // when the status was last read
    // The editor owner: attached, its counter, its flags.
    std::optional<std::uint64_t> owner;
    std::uint64_t owner_counter = 0;
    bool owner_focused = false;
    bool owner_detached = false;
    std::string_view status_text;
    // The editor session: none without one.
    const service::editor::EditorSession* session = nullptr;
    std::string_view diagnostics_summary;  // of the held render diagnostics snapshot
    // The view's own.
    std::span<const bool> view_flags;
    std::span<const std::optional<std::string_view>> view_texts;
    // The coordinator's edit state.
    bool edit_pending = false;
    bool reload_requested = false;
    bool needs_snapshot = false;
    std::optional<FingerprintRequest> request;
    std::optional<FingerprintProgress> progress;
    // The view asking: each view redraws on its own.
    std::uint64_t client = 0;
    // What the asking view's Watch pane shows: none without a pane view.
    struct LiveView {
        std::uint8_t status = 0;
        bool registered = false;
        std::uint64_t registry_revision = 0;
        std::optional<std::uint64_t> token;  // of the snapshot handed out
        std::string_view text;
    };
    std::optional<LiveView> live_view;
    // The fingerprint of the observation records the page draws (their
    // canonical texts): the frame's live-signal snapshot, the held render
    // diagnostics' status, health and output scope.
    std::optional<std::uint64_t> records;
};

std::uint64_t coordinator_fingerprint(const UnboundState& state, const CoordinatorFingerprintInput& input) noexcept;

}  // namespace orrin::plugin::view
