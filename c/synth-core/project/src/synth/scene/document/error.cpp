/*
 * Holds a scene failure as a kind plus a payload, and turns it into user text, debug text or a
 * typed detail. The factories set both together, because message() and debug() switch on the kind
 * and then dereference the matching accessor without a null check. The accessors look at the
 * payload instead, so they can be called on an error of another kind. scene_written() carries byte
 * writer results into this error type for the encoders.
 */
#include "orrin/synth/scene/document/error.hpp"

#include <fmt/format.h>

#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::synth {
namespace {

std::string io_debug(const std::error_code& code) {
    return fmt::format("IoError {{ category: {}, code: {}, message: {} }}", debug_quoted(code.category().name()),
                       code.value(), debug_quoted(code.message()));
}

}  // namespace

SceneError::SceneError(const SceneError& other) = default;
SceneError::SceneError(SceneError&& other) noexcept = default;
SceneError& SceneError::operator=(const SceneError& other) = default;
SceneError& SceneError::operator=(SceneError&& other) noexcept = default;
SceneError::~SceneError() = default;

SceneError SceneError::invalid_description(std::string text) {
    return SceneError(Kind::InvalidDescription, std::move(text));
}

SceneError SceneError::policy(OutputRenderError error) { return SceneError(Kind::Policy, std::move(error)); }

SceneError SceneError::io(std::error_code error, std::optional<std::error_code> cause) {
    return SceneError(Kind::Io, IoFailure{error, cause});
}

// The pointer refers into this error's own payload, so it must not outlive the error or be kept
// across an assignment to it. Other kinds give null.
const std::error_code* SceneError::io_error() const noexcept {
    const auto* io = std::get_if<IoFailure>(&payload_);
    return io ? &io->error : nullptr;
}

// An empty result has two meanings: the error is not an I/O failure, or it is one that was
// recorded without a cause.
std::optional<std::error_code> SceneError::cause() const noexcept {
    const auto* io = std::get_if<IoFailure>(&payload_);
    return io ? io->cause : std::nullopt;
}

std::string SceneError::message() const {
    switch (kind_) {
        case Kind::InvalidSampleRate: return "scene sample rate must be 8..=384kHz";
        case Kind::TooLarge: return "scene exceeds its bounded document/assets/notes limit";
        case Kind::InvalidFile: return "invalid or noncanonical scene file";
        case Kind::UnsupportedVersion: return "unsupported scene schema or engine/work-model contract";
        case Kind::MissingExternalAsset: return "streamed scene asset requires an explicit resolver";
        case Kind::AssetMismatch: return "external scene asset content differs from its saved reference";
        case Kind::UnsupportedSource: return "scene source requires piano-streaming support";
        // The dereference relies on this kind having been built with its text; a new kind with a
        // payload needs the same pairing in its factory.
        case Kind::InvalidDescription: return fmt::format("invalid scene description: {}", *description());
        case Kind::Policy: return policy_error()->message();
        case Kind::Io: return io_error()->message();
    }
    return {};
}

std::string SceneError::debug() const {
    switch (kind_) {
        case Kind::InvalidSampleRate: return "InvalidSampleRate";
        case Kind::TooLarge: return "TooLarge";
        case Kind::InvalidFile: return "InvalidFile";
        case Kind::UnsupportedVersion: return "UnsupportedVersion";
        case Kind::MissingExternalAsset: return "MissingExternalAsset";
        case Kind::AssetMismatch: return "AssetMismatch";
        case Kind::UnsupportedSource: return "UnsupportedSource";
        case Kind::InvalidDescription: return fmt::format("InvalidDescription({})", debug_quoted(*description()));
        case Kind::Policy: return fmt::format("Policy({})", policy_error()->debug());
        // Only the primary code is printed; a recorded cause has to be fetched through cause().
        case Kind::Io: return fmt::format("Io({})", io_debug(*io_error()));
    }
    return {};
}

Status<SceneError> scene_written(WriteStatus status) {
    switch (status) {
        case WriteStatus::Written: return {};
        case WriteStatus::Limit: return fail(SceneError::TooLarge);
        // Leaves the switch to share the InvalidFile result below with a status value that has no
        // case, while only a reached size limit becomes TooLarge.
        case WriteStatus::Invalid: break;
    }
    return fail(SceneError::InvalidFile);
}

}  // namespace orrin::synth
