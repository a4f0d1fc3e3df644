/*
 * Gives an editor session error its readable text. message() chooses by kind, while fixed_text and
 * rejection read the payload variant and give an empty view when it holds another alternative.
 */
#include "orrin/service/editor/wire/session_error.hpp"

namespace orrin::service::editor {

EditorSessionError::EditorSessionError(const EditorSessionError& other) = default;
EditorSessionError::EditorSessionError(EditorSessionError&& other) noexcept = default;
EditorSessionError& EditorSessionError::operator=(EditorSessionError&& other) noexcept = default;
EditorSessionError::~EditorSessionError() = default;

std::string_view EditorSessionError::fixed_text() const noexcept {
    const auto* text = std::get_if<std::string_view>(&payload_);
    return text ? *text : std::string_view();
}

// The view points into this error's own string, so it must not outlive the error or a change to
// it.
std::string_view EditorSessionError::rejection() const noexcept {
    const auto* text = std::get_if<std::string>(&payload_);
    return text ? std::string_view(*text) : std::string_view();
}

std::string EditorSessionError::message() const {
    switch (kind_) {
        // Kind and payload have to agree, because the host and authoring errors are dereferenced
        // without a test.
        case Kind::Host: return host_error()->message();
        case Kind::Authoring: return authoring_error()->message();
        case Kind::Message: return std::string(fixed_text());
        case Kind::StaleHost:
            return "the host document or allocation history changed; reload before applying this edit";
        case Kind::RevisionsExhausted: return "editor revision identities exhausted";
        case Kind::HostRejected: return "host admission rejected: " + std::string(rejection());
        case Kind::AdmissionPending: return "an editor admission is awaiting its host result";
        case Kind::Unsupported: return "host does not support this editor operation";
    }
    // Reached only if the kind has none of the values listed above.
    return {};
}

}  // namespace orrin::service::editor
