// The one error of the plug-in's editor session and of the transport between
// its edit controller and processor. Kinds that wrap a lower layer's error show
// its text unchanged; the fixed texts are the ones the status line shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::service::editor {

using sound_design::AuthoringError;
using synth_host::HostStateError;

// Every refusal of a frame or payload codec.
inline constexpr std::string_view kInvalidTransportPayload = "invalid editor transport payload";

class EditorSessionError {
public:
    // In this order.
    enum class Kind : std::uint8_t {
        Host,
        Authoring,
        Message,
        StaleHost,
        RevisionsExhausted,
        HostRejected,
        AdmissionPending,
        Unsupported,
    };

    // Out of line: g++ 12 at -O3, copying the payload inlined into an error
    // value, reads its strings and variants as if unset (a false
    // maybe-uninitialized report inside libstdc++). An error is copied into
    // a new value or moved, never copied over another.
    EditorSessionError(const EditorSessionError& other);
    EditorSessionError(EditorSessionError&& other) noexcept;
    EditorSessionError& operator=(const EditorSessionError& other) = delete;
    EditorSessionError& operator=(EditorSessionError&& other) noexcept;
    ~EditorSessionError();

    static EditorSessionError host(HostStateError error) { return EditorSessionError(Kind::Host, std::move(error)); }
    static EditorSessionError authoring(AuthoringError error) {
        return EditorSessionError(Kind::Authoring, std::move(error));
    }
    // `text` must be a literal: fixed messages are never built at run time.
    static EditorSessionError message(std::string_view text) noexcept {
        return EditorSessionError(Kind::Message, Payload(std::in_place_type<std::string_view>, text));
    }
    static EditorSessionError invalid_payload() noexcept { return message(kInvalidTransportPayload); }
    static EditorSessionError stale_host() noexcept { return EditorSessionError(Kind::StaleHost, std::monostate{}); }
    static EditorSessionError revisions_exhausted() noexcept {
        return EditorSessionError(Kind::RevisionsExhausted, std::monostate{});
    }
    // The processor's text, kept as received.
    static EditorSessionError host_rejected(std::string text) {
        return EditorSessionError(Kind::HostRejected, Payload(std::in_place_type<std::string>, std::move(text)));
    }
    static EditorSessionError admission_pending() noexcept {
        return EditorSessionError(Kind::AdmissionPending, std::monostate{});
    }
    static EditorSessionError unsupported() noexcept { return EditorSessionError(Kind::Unsupported, std::monostate{}); }

    Kind kind() const noexcept { return kind_; }
    const HostStateError* host_error() const noexcept { return std::get_if<HostStateError>(&payload_); }
    const AuthoringError* authoring_error() const noexcept { return std::get_if<AuthoringError>(&payload_); }
    // The fixed text of a Message; empty for the other kinds.
    std::string_view fixed_text() const noexcept;
    // The host's text of HostRejected; empty for the other kinds.
    std::string_view rejection() const noexcept;

    // The kind's text, as the user sees it.
    std::string message() const;

private:
    using Payload = std::variant<std::monostate, HostStateError, AuthoringError, std::string_view, std::string>;
    EditorSessionError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

}  // namespace orrin::service::editor
