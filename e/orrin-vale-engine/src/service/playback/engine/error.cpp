/*
 * Gives errors of different origins a common boxed form with a message for the user and a debug
 * text that names the variant. Sound file errors dispatch on the alternative held by their
 * payload, while plain texts and recording codes are first reduced to a NamedError.
 */
#include "orrin/service/playback/engine/error.hpp"

#include <array>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/synth/recording/error.hpp"

namespace orrin::service {
namespace {

// An error known by its text and variant name alone.
struct NamedError {
    std::string text;
    std::string name;
    const std::string& message() const noexcept { return text; }
    const std::string& debug() const noexcept { return name; }
};

// Escapes only quotes and backslashes, so a"b becomes "a\"b"; other characters, line breaks
// included, pass through unchanged.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

BoxedError BoxedError::text(std::string message) {
    // The quoted copy must be made before message is moved into the error.
    std::string name = quoted(message);
    return of(NamedError{std::move(message), std::move(name)});
}

// The variant index is cast directly, so the Kind enumerators must keep the order of the payload's
// alternatives; otherwise the std::get calls below would throw.
SoundFileError::Kind SoundFileError::kind() const noexcept { return static_cast<Kind>(payload_.index()); }

std::string SoundFileError::message() const {
    switch (kind()) {
        case Kind::Io: return std::get<IoError>(payload_).message();
        case Kind::Patch: return std::get<PatchError>(payload_).message();
        case Kind::Design: return std::get<AuthoringError>(payload_).message();
        case Kind::Preset: return std::get<PresetError>(payload_).message();
        case Kind::Json: return std::get<json::Error>(payload_).message();
        // This kind reads nothing from the payload and uses the fixed text after the switch.
        case Kind::TooLarge: break;
    }
    return "sound file exceeds its supported size limit";
}

std::string SoundFileError::debug() const {
    // Io, Patch and Json wrap their quoted message, as in Io("not found"), while Design and Preset
    // nest the debug text of the inner error.
    switch (kind()) {
        case Kind::Io: return "Io(" + quoted(std::get<IoError>(payload_).message()) + ")";
        case Kind::Patch: return "Patch(" + quoted(std::get<PatchError>(payload_).message()) + ")";
        case Kind::Design: return "Design(" + std::get<AuthoringError>(payload_).debug() + ")";
        case Kind::Preset: return "Preset(" + std::get<PresetError>(payload_).debug() + ")";
        case Kind::Json: return "Json(" + quoted(std::get<json::Error>(payload_).message()) + ")";
        case Kind::TooLarge: break;
    }
    return "TooLarge";
}

// g++ 12 with the sanitizers' instrumentation reports uninitialised reads
// inside the moved error's variant that cannot happen.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
BoxedError box_authoring_error(AuthoringError error) { return BoxedError::of(std::move(error)); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
BoxedError box_preset_error(PresetError error) { return BoxedError::of(std::move(error)); }
BoxedError box_sound_file_error(SoundFileError error) { return BoxedError::of(std::move(error)); }

BoxedError box_recording_error(std::uint8_t code) {
    // RenderFault is the highest code accepted, so an enumerator added after it needs this bound
    // raised, or its code trips the check before the cast.
    check(code <= static_cast<std::uint8_t>(synth::RecordingError::RenderFault), "unknown recording error code");
    const auto error = static_cast<synth::RecordingError>(code);
    return BoxedError::of(NamedError{synth::message(error), std::string(synth::debug(error))});
}

BoxedError non_finite_preview_error() { return BoxedError::text("preview produced non-finite samples"); }

}  // namespace orrin::service
