/*
 * Turns the editing errors into user text through message(), into a structured log form through
 * debug(), and into a chain of underlying errors through cause(). The error classes pair a kind
 * with a variant payload, and their switches on the kind decide which payload is read, so the two
 * must agree. Wrappers build their text by calling the same method on the error they hold, which
 * lets a preset error reach down through a variation to an authoring error. Causes are plain
 * pointers into existing errors and own nothing.
 */
#include "orrin/sound_design/session/editing/error.hpp"

#include <fmt/format.h>

namespace orrin::sound_design {

namespace {

// Has static storage because the text() accessors return a reference, which must stay valid when
// an error holds no string.
const std::string kNoText;

// A text payload as a quoted log form.
std::string quoted(const std::string& text) { return fmt::format("\"{}\"", text); }

std::string patch_debug(const PatchError& error) { return fmt::format("Patch({})", quoted(error.message())); }

}  // namespace

const json::Error* ErrorCause::json() const noexcept {
    // The variant stores a pointer, so get_if yields a pointer to a pointer. Null comes back both
    // when another alternative is held and when the stored pointer is itself null.
    const auto* p = std::get_if<const json::Error*>(&value_);
    return p != nullptr ? *p : nullptr;
}

const AuthoringError* ErrorCause::authoring() const noexcept {
    const auto* p = std::get_if<const AuthoringError*>(&value_);
    return p != nullptr ? *p : nullptr;
}

std::string ErrorCause::message() const {
    // An empty cause gives an empty string, so callers can ask without checking first.
    if (const json::Error* e = json()) return e->message();
    if (const AuthoringError* e = authoring()) return e->message();
    return {};
}

const std::string& AuthoringError::text() const noexcept {
    const auto* p = std::get_if<std::string>(&payload_);
    return p != nullptr ? *p : kNoText;
}

std::string AuthoringError::message() const {
    switch (kind_) {
        case Kind::Invalid: return "sound design: " + text();
        case Kind::StaleTransaction:
            return "authoring result belongs to a different document or an older revision or allocation history";
        // Dereferenced without a check, relying on Kind::Patch being set together with a patch
        // payload; the Effects case relies on the same pairing.
        case Kind::Patch: return patch_error()->message();
        case Kind::Effects: return effect_error()->message();
    }
    return {};
}

ErrorCause AuthoringError::cause() const noexcept {
    // Skips the patch error itself and goes one level deeper, because message() already shows the
    // patch error's own text. Returning it here would print that text twice along a chain.
    if (const PatchError* p = patch_error(); p != nullptr && p->cause() != nullptr) return ErrorCause(p->cause());
    return {};
}

std::string AuthoringError::debug() const {
    switch (kind_) {
        case Kind::Invalid: return fmt::format("Invalid({})", quoted(text()));
        case Kind::StaleTransaction: return "StaleTransaction";
        case Kind::Patch: return patch_debug(*patch_error());
        case Kind::Effects: return fmt::format("Effects({})", effect_error()->debug());
    }
    return {};
}

std::string message(CandidateError error) {
    switch (error) {
        case CandidateError::Missing: return "candidate does not exist";
        // The limits are written into the text, so a change to the allowed count or budget must be
        // repeated here.
        case CandidateError::Count: return "candidate count must be within 1..8";
        case CandidateError::Budget: return "candidate batch exceeds the 128 MiB cold ownership budget";
    }
    return {};
}

std::string debug(CandidateError error) {
    switch (error) {
        case CandidateError::Missing: return "Missing";
        case CandidateError::Count: return "Count";
        case CandidateError::Budget: return "Budget";
    }
    return {};
}

// The factories from here on set kind and payload together. The std::get calls below depend on
// that pairing: a mismatch would throw std::bad_variant_access, and inside the noexcept cause()
// that ends the program.
VariationError VariationError::invalid(std::string text) { return VariationError(Kind::Invalid, std::move(text)); }

VariationError VariationError::selection(CandidateError error) { return VariationError(Kind::Selection, error); }

VariationError VariationError::design(AuthoringError error) { return VariationError(Kind::Design, std::move(error)); }

VariationError VariationError::target(ParameterKey key, std::string text) {
    return VariationError(Kind::Target, TargetPayload{key, std::move(text)});
}

VariationError VariationError::candidate(std::uint8_t index, AuthoringError source) {
    return VariationError(Kind::Candidate, CandidatePayload{index, std::move(source)});
}

std::string VariationError::message() const {
    switch (kind_) {
        case Kind::Invalid: return "variation: " + std::get<std::string>(payload_);
        // The qualified name is needed, since the member message() hides the free function of the
        // same name.
        case Kind::Selection: return sound_design::message(std::get<CandidateError>(payload_));
        case Kind::Design: return std::get<AuthoringError>(payload_).message();
        case Kind::Target: {
            const auto& t = std::get<TargetPayload>(payload_);
            return fmt::format("variation target {}: {}", synth::debug(t.key), t.text);
        }
        case Kind::Candidate: {
            const auto& c = std::get<CandidatePayload>(payload_);
            // With index 2 and an Invalid source holding "bad", this gives "variation candidate 2:
            // sound design: bad".
            return fmt::format("variation candidate {}: {}", c.index, c.source.message());
        }
    }
    return {};
}

// A design error is transparent: its text is already this error's message, so the chain continues
// with its cause. A candidate error adds its own index, so the source itself is the next link.
// That pointer aims into this object's payload and is valid only while this error lives unchanged.
ErrorCause VariationError::cause() const noexcept {
    if (kind_ == Kind::Design) return std::get<AuthoringError>(payload_).cause();
    if (kind_ == Kind::Candidate) return ErrorCause(&std::get<CandidatePayload>(payload_).source);
    return {};
}

std::string VariationError::debug() const {
    switch (kind_) {
        case Kind::Invalid: return fmt::format("Invalid({})", quoted(std::get<std::string>(payload_)));
        case Kind::Selection:
            return fmt::format("Selection({})", sound_design::debug(std::get<CandidateError>(payload_)));
        case Kind::Design: return fmt::format("Design({})", std::get<AuthoringError>(payload_).debug());
        case Kind::Target: {
            const auto& t = std::get<TargetPayload>(payload_);
            return fmt::format("Target({}, {})", synth::debug(t.key), quoted(t.text));
        }
        case Kind::Candidate: {
            const auto& c = std::get<CandidatePayload>(payload_);
            // Doubled braces print as single ones, so index 2 with an Invalid source holding "bad"
            // reads: Candidate { index: 2, source: Invalid("bad") }.
            return fmt::format("Candidate {{ index: {}, source: {} }}", c.index, c.source.debug());
        }
    }
    return {};
}

CreationError CreationError::candidate(std::uint8_t index, AuthoringError source) {
    return CreationError(Kind::Candidate, CandidatePayload{index, std::move(source)});
}

std::string CreationError::message() const {
    switch (kind_) {
        // Passed through with no prefix, so the stored text must read well alone.
        case Kind::Message: return std::get<std::string>(payload_);
        case Kind::Selection: return sound_design::message(std::get<CandidateError>(payload_));
        case Kind::Candidate: {
            const auto& c = std::get<CandidatePayload>(payload_);
            return fmt::format("Candidate {}: {}", c.index, c.source.message());
        }
    }
    return {};
}

ErrorCause CreationError::cause() const noexcept {
    // Points into this error's own payload, so the result must not outlive the error.
    if (kind_ == Kind::Candidate) return ErrorCause(&std::get<CandidatePayload>(payload_).source);
    return {};
}

std::string CreationError::debug() const {
    switch (kind_) {
        case Kind::Message: return fmt::format("Message({})", quoted(std::get<std::string>(payload_)));
        case Kind::Selection:
            return fmt::format("Selection({})", sound_design::debug(std::get<CandidateError>(payload_)));
        case Kind::Candidate: {
            const auto& c = std::get<CandidatePayload>(payload_);
            return fmt::format("Candidate {{ index: {}, source: {} }}", c.index, c.source.debug());
        }
    }
    return {};
}

const std::string& PresetError::text() const noexcept {
    const auto* p = std::get_if<std::string>(&payload_);
    return p != nullptr ? *p : kNoText;
}

std::string PresetError::message() const {
    switch (kind_) {
        // Just this case adds a prefix; the others show the inner error's message unchanged, so a
        // wrapped variation error still starts with "variation".
        case Kind::Invalid: return "preset: " + text();
        case Kind::Patch: return patch_error()->message();
        case Kind::Json: return json_error()->message();
        case Kind::Design: return design_error()->message();
        case Kind::Variation: return std::get<VariationError>(payload_).message();
        case Kind::Candidate: return sound_design::message(std::get<CandidateError>(payload_));
        case Kind::Creation: return std::get<CreationError>(payload_).message();
        case Kind::Effects: return effect_error()->message();
    }
    return {};
}

ErrorCause PresetError::cause() const noexcept {
    switch (kind_) {
        // The null check makes a patch error without a cause give an empty ErrorCause, not one
        // wrapping a null pointer.
        case Kind::Patch: return patch_error()->cause() != nullptr ? ErrorCause(patch_error()->cause()) : ErrorCause();
        case Kind::Design: return design_error()->cause();
        // The wrapped error's text is already this error's message, so its cause is handed on and
        // not the error itself. For a variation that failed on a candidate, the next link is that
        // candidate's authoring error.
        case Kind::Variation: return std::get<VariationError>(payload_).cause();
        case Kind::Creation: return std::get<CreationError>(payload_).cause();
        // A JSON error is the end of its chain.
        case Kind::Json:
        case Kind::Invalid:
        case Kind::Candidate:
        case Kind::Effects: return {};
    }
    return {};
}

std::string PresetError::debug() const {
    switch (kind_) {
        case Kind::Invalid: return fmt::format("Invalid({})", quoted(text()));
        case Kind::Patch: return patch_debug(*patch_error());
        // The JSON error is logged by its quoted message, while the design, variation, creation
        // and effects cases nest the inner debug() form, as in Variation(Selection(Count)).
        case Kind::Json: return fmt::format("Json({})", quoted(json_error()->message()));
        case Kind::Design: return fmt::format("Design({})", design_error()->debug());
        case Kind::Variation: return fmt::format("Variation({})", std::get<VariationError>(payload_).debug());
        case Kind::Candidate:
            return fmt::format("Candidate({})", sound_design::debug(std::get<CandidateError>(payload_)));
        case Kind::Creation: return fmt::format("Creation({})", std::get<CreationError>(payload_).debug());
        case Kind::Effects: return fmt::format("Effects({})", effect_error()->debug());
    }
    return {};
}

}  // namespace orrin::sound_design
