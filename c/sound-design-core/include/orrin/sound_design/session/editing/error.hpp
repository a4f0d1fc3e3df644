// The refusals of sound design: one kind per family of operations, each a
// tagged value whose text is what the user sees. Kinds that wrap another
// error show its text unchanged; `cause()` gives the error one link further
// down a chain, where there is one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/json/error.hpp"
#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::sound_design {

using synth::EffectGraphError;
using synth::ParameterKey;
using synth::PatchError;

class AuthoringError;

// The error another one wraps: a JSON reader's or writer's error or a
// sound-building refusal; empty at the end of a chain.
class ErrorCause {
public:
    ErrorCause() noexcept = default;
    explicit ErrorCause(const json::Error* error) noexcept : value_(error) {}
    explicit ErrorCause(const AuthoringError* error) noexcept : value_(error) {}

    explicit operator bool() const noexcept { return !std::holds_alternative<std::monostate>(value_); }
    const json::Error* json() const noexcept;
    const AuthoringError* authoring() const noexcept;
    // The wrapped error's text; empty for an empty cause.
    std::string message() const;

private:
    std::variant<std::monostate, const json::Error*, const AuthoringError*> value_;
};

// Refusals of edits and of the operations that build sounds.
class AuthoringError {
public:
    enum class Kind : std::uint8_t { Invalid, StaleTransaction, Patch, Effects };

    // "sound design: " and `text`.
    static AuthoringError invalid(std::string text) { return AuthoringError(Kind::Invalid, std::move(text)); }
    // The same: the form every fixed refusal of the sound-building code goes through.
    static AuthoringError message(std::string_view text) { return invalid(std::string(text)); }
    static AuthoringError stale() noexcept { return AuthoringError(Kind::StaleTransaction, std::monostate{}); }
    static AuthoringError patch(PatchError error) { return AuthoringError(Kind::Patch, std::move(error)); }
    static AuthoringError effects(EffectGraphError error) { return AuthoringError(Kind::Effects, std::move(error)); }

    Kind kind() const noexcept { return kind_; }
    // The text of Invalid, without its prefix; empty for the others.
    const std::string& text() const noexcept;
    const PatchError* patch_error() const noexcept { return std::get_if<PatchError>(&payload_); }
    const EffectGraphError* effect_error() const noexcept { return std::get_if<EffectGraphError>(&payload_); }

    std::string message() const;
    // The JSON error inside a Patch refusal that wraps one.
    ErrorCause cause() const noexcept;
    // Variant and payload for logs: `Invalid("x")`, `StaleTransaction`, ...
    std::string debug() const;

private:
    using Payload = std::variant<std::monostate, std::string, PatchError, EffectGraphError>;
    AuthoringError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// Refusals of variation and creation batch selection.
enum class CandidateError : std::uint8_t { Missing, Count, Budget };

std::string message(CandidateError error);
std::string debug(CandidateError error);

// Refusals of variation batches.
class VariationError {
public:
    enum class Kind : std::uint8_t { Invalid, Selection, Design, Target, Candidate };

    // "variation: " and `text`.
    static VariationError invalid(std::string text);
    static VariationError selection(CandidateError error);
    static VariationError design(AuthoringError error);
    // "variation target ", the key's diagnostic form, ": " and `text`.
    static VariationError target(ParameterKey key, std::string text);
    // "variation candidate ", `index`, ": " and the source's text.
    static VariationError candidate(std::uint8_t index, AuthoringError source);

    Kind kind() const noexcept { return kind_; }
    std::string message() const;
    // Design: the design error's cause; Candidate: its source.
    ErrorCause cause() const noexcept;
    std::string debug() const;

private:
    struct TargetPayload {
        ParameterKey key;
        std::string text;
    };
    struct CandidatePayload {
        std::uint8_t index;
        AuthoringError source;
    };
    using Payload = std::variant<std::string, CandidateError, AuthoringError, TargetPayload, CandidatePayload>;
    VariationError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// Refusals of the creation generator; its texts are shown without a prefix.
class CreationError {
public:
    enum class Kind : std::uint8_t { Message, Selection, Candidate };

    static CreationError message(std::string text) { return CreationError(Kind::Message, std::move(text)); }
    static CreationError selection(CandidateError error) { return CreationError(Kind::Selection, error); }
    // "Candidate ", `index`, ": " and the source's text.
    static CreationError candidate(std::uint8_t index, AuthoringError source);

    Kind kind() const noexcept { return kind_; }
    std::string message() const;
    // Candidate: its source.
    ErrorCause cause() const noexcept;
    std::string debug() const;

private:
    struct CandidatePayload {
        std::uint8_t index;
        AuthoringError source;
    };
    using Payload = std::variant<std::string, CandidateError, CandidatePayload>;
    CreationError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// Refusals of preset files and saved recipes.
class PresetError {
public:
    enum class Kind : std::uint8_t { Invalid, Patch, Json, Design, Variation, Candidate, Creation, Effects };

    // "preset: " and `text`.
    static PresetError invalid(std::string text) { return PresetError(Kind::Invalid, std::move(text)); }
    static PresetError message(std::string_view text) { return invalid(std::string(text)); }
    static PresetError patch(PatchError error) { return PresetError(Kind::Patch, std::move(error)); }
    static PresetError json(json::Error error) { return PresetError(Kind::Json, std::move(error)); }
    static PresetError design(AuthoringError error) { return PresetError(Kind::Design, std::move(error)); }
    static PresetError variation(VariationError error) { return PresetError(Kind::Variation, std::move(error)); }
    static PresetError candidate(CandidateError error) { return PresetError(Kind::Candidate, error); }
    static PresetError creation(CreationError error) { return PresetError(Kind::Creation, std::move(error)); }
    static PresetError effects(EffectGraphError error) { return PresetError(Kind::Effects, std::move(error)); }

    Kind kind() const noexcept { return kind_; }
    // The text of Invalid, without its prefix; empty for the others.
    const std::string& text() const noexcept;
    const PatchError* patch_error() const noexcept { return std::get_if<PatchError>(&payload_); }
    const json::Error* json_error() const noexcept { return std::get_if<json::Error>(&payload_); }
    const AuthoringError* design_error() const noexcept { return std::get_if<AuthoringError>(&payload_); }
    const EffectGraphError* effect_error() const noexcept { return std::get_if<EffectGraphError>(&payload_); }

    std::string message() const;
    ErrorCause cause() const noexcept;
    std::string debug() const;

private:
    using Payload = std::variant<std::string, PatchError, json::Error, AuthoringError, VariationError, CandidateError,
                                 CreationError, EffectGraphError>;
    PresetError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

}  // namespace orrin::sound_design
