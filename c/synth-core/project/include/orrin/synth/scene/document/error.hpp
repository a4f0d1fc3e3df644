// Failures of reading, writing and building a scene. Only an I/O failure has
// a cause: the one its own error reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/error.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

class SceneError {
public:
    enum class Kind : std::uint8_t {
        InvalidSampleRate = 0,
        TooLarge = 1,
        InvalidFile = 2,
        UnsupportedVersion = 3,
        MissingExternalAsset = 4,
        AssetMismatch = 5,
        UnsupportedSource = 6,
        InvalidDescription = 7,
        Policy = 8,
        Io = 9,
    };
    // The field-less kinds convert to the error: SceneError::TooLarge.
    using enum Kind;

    // Any variant without fields.
    SceneError(Kind kind) noexcept : kind_(kind) {
        check(kind < Kind::InvalidDescription, "scene error kind carries a payload");
    }
    // Out of line: g++ 12 at -O3, copying the payload inlined into an error
    // value, reads its strings and variants as if unset (a false
    // maybe-uninitialized report inside libstdc++).
    SceneError(const SceneError& other);
    SceneError(SceneError&& other) noexcept;
    SceneError& operator=(const SceneError& other);
    SceneError& operator=(SceneError&& other) noexcept;
    ~SceneError();
    static SceneError invalid_description(std::string text);
    // Building the scene's engine was refused.
    static SceneError policy(OutputRenderError error);
    // An operating-system error has no cause; an I/O error raised above the
    // system may carry the one it was raised from.
    static SceneError io(std::error_code error, std::optional<std::error_code> cause = std::nullopt);

    Kind kind() const noexcept { return kind_; }
    // The text of InvalidDescription.
    const std::string* description() const noexcept { return std::get_if<std::string>(&payload_); }
    const OutputRenderError* policy_error() const noexcept { return std::get_if<OutputRenderError>(&payload_); }
    const std::error_code* io_error() const noexcept;
    // The cause of an I/O failure; none for every other variant.
    std::optional<std::error_code> cause() const noexcept;

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const SceneError&, const SceneError&) = default;

private:
    struct IoFailure {
        std::error_code error;
        std::optional<std::error_code> cause;
        friend bool operator==(const IoFailure&, const IoFailure&) = default;
    };

    using Payload = std::variant<std::monostate, std::string, OutputRenderError, IoFailure>;
    SceneError(Kind kind, Payload payload) noexcept : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// A refused append: the size-limit error, whatever the kind of refusal.
inline SceneError scene_write_error(WriteStatus) noexcept { return SceneError::TooLarge; }
// An append's outcome: a limit is the size-limit error, a refused value an
// invalid file.
Status<SceneError> scene_written(WriteStatus status);
// A failed read: truncated or malformed input is an invalid file, a count
// above its bound the size-limit error.
inline SceneError scene_read_error(ReadCode code) noexcept {
    return code == ReadCode::Limit ? SceneError::TooLarge : SceneError::InvalidFile;
}

}  // namespace orrin::synth
