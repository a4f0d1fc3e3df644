// The error values of the engine service: the sound-file error, and the boxed
// error through which errors of the engine libraries reach the command line,
// acceptance and background jobs with their display and debug forms intact.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/json/error.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/recording/replacement_error.hpp"
#include "orrin/synth/replacement/error.hpp"

namespace orrin::service {

using sound_design::AuthoringError;
using sound_design::PresetError;
using synth::PatchError;

// An owned error of any kind, shown by its kind's display and debug forms.
class BoxedError {
public:
    // Boxes a kind with members `message()` and `debug()`.
    template <class E>
    static BoxedError of(E error) {
        return BoxedError(std::make_unique<Holder<E>>(std::move(error)));
    }
    // A box around a fixed text, debug-printed as the quoted text.
    static BoxedError text(std::string message);

    std::string message() const { return held_->message(); }
    std::string debug() const { return held_->debug(); }

private:
    struct Held {
        virtual ~Held() = default;
        virtual std::string message() const = 0;
        virtual std::string debug() const = 0;
    };
    template <class E>
    struct Holder final : Held {
        explicit Holder(E e) : error(std::move(e)) {}
        std::string message() const override { return error_message(error); }
        std::string debug() const override { return std::string(error.debug()); }
        E error;
    };
    explicit BoxedError(std::unique_ptr<Held> held) noexcept : held_(std::move(held)) {}
    std::unique_ptr<Held> held_;
};

// An operating-system I/O error, or one made with a message of its own.
class IoError {
public:
    explicit IoError(std::string text) : text_(std::move(text)) {}
    const std::string& message() const noexcept { return text_; }
    friend bool operator==(const IoError&, const IoError&) = default;

private:
    std::string text_;
};

// Reading, opening and saving sound files and patch files.
class SoundFileError {
public:
    enum class Kind : std::uint8_t { Io, Patch, Design, Preset, Json, TooLarge };

    static SoundFileError io(IoError error) { return SoundFileError(std::move(error)); }
    static SoundFileError patch(PatchError error) { return SoundFileError(std::move(error)); }
    static SoundFileError design(AuthoringError error) { return SoundFileError(std::move(error)); }
    static SoundFileError preset(PresetError error) { return SoundFileError(std::move(error)); }
    static SoundFileError json(json::Error error) { return SoundFileError(std::move(error)); }
    static SoundFileError too_large() noexcept { return SoundFileError(std::monostate{}); }

    Kind kind() const noexcept;
    // The wrapped error's text unchanged.
    std::string message() const;
    // The variant name and the wrapped value's debug form in parentheses.
    std::string debug() const;

private:
    using Payload = std::variant<IoError, PatchError, AuthoringError, PresetError, json::Error, std::monostate>;
    explicit SoundFileError(Payload payload) : payload_(std::move(payload)) {}
    Payload payload_;
};

BoxedError box_authoring_error(AuthoringError error);
BoxedError box_preset_error(PresetError error);
// Codes outside the kind's range are a broken invariant.
BoxedError box_recording_error(std::uint8_t code);
BoxedError box_sound_file_error(SoundFileError error);
BoxedError non_finite_preview_error();

// A result whose error becomes its display text; a success passes unchanged.
template <class T, class E>
Result<T, std::string> error_text(Result<T, E> result) {
    const auto to_text = [](const E& error) { return error_message(error); };
    if constexpr (std::is_void_v<T>) {
        ORRIN_TRY_WITH(std::move(result), to_text);
        return {};
    } else {
        ORRIN_ASSIGN_OR_RETURN_WITH(T value, std::move(result), to_text);
        return value;
    }
}

// The same for the three engine refusals whose texts reach status lines.
template <class T>
Result<T, std::string> replacement_recording_text(Result<T, synth::ReplacementRecordingError> result) {
    return error_text(std::move(result));
}
template <class T>
Result<T, std::string> replacement_text(Result<T, synth::ReplacementError> result) {
    return error_text(std::move(result));
}
template <class T>
Result<T, std::string> effect_graph_text(Result<T, synth::EffectGraphError> result) {
    return error_text(std::move(result));
}

}  // namespace orrin::service
