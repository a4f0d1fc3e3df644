/*
 * Builds patch errors and turns them into text. Each factory sets a kind and fills just the
 * members that kind needs, and message() later branches on the kind and reads those same members.
 * The optional members are dereferenced without a check, so the pairing between factory and branch
 * is the rule that keeps this valid. A new kind needs both a factory that fills its data and a
 * case that prints it.
 */
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string_view>

namespace orrin::synth {
PatchError PatchError::storage(SynthesisStorageError error) {
    PatchError e(Kind::Storage);
    e.storage_ = error;
    return e;
}

PatchError PatchError::invalid(std::string reason) {
    PatchError e(Kind::Invalid);
    e.reason_ = std::move(reason);
    return e;
}

// The float goes into the same number_ member that parameter64 uses; the kind is what remembers
// which width the caller had.
PatchError PatchError::parameter(ParameterKey key, float value) {
    PatchError e(Kind::Parameter);
    e.key_ = key;
    e.number_ = value;
    return e;
}

PatchError PatchError::parameter64(ParameterKey key, double value) {
    PatchError e(Kind::Parameter64);
    e.key_ = key;
    e.number_ = value;
    return e;
}

// The only factory here that fills json_, and therefore the only one whose result gives a non-null
// cause().
PatchError PatchError::json(json::Error error) {
    PatchError e(Kind::Json);
    e.json_ = std::move(error);
    return e;
}

PatchError PatchError::tuning(std::string reason) {
    PatchError e(Kind::Tuning);
    e.reason_ = std::move(reason);
    return e;
}

// Reason is placed in the middle of the message, so it should be a short noun: "level" with frame
// 2 and partial 5 prints as "invalid spectral level at frame 2, partial 5".
PatchError PatchError::spectral(std::string reason, std::uint64_t frame, std::uint64_t partial) {
    PatchError e(Kind::Spectral);
    e.reason_ = std::move(reason);
    e.frame_ = frame;
    e.partial_ = partial;
    return e;
}

// Shares Kind::Spectral with spectral() and is told apart by shape_. Code that looks at the kind
// alone sees both as the same; only the message differs, since no frame or partial applies.
PatchError PatchError::spectral_shape(std::string reason) {
    PatchError e(Kind::Spectral);
    e.reason_ = std::move(reason);
    e.shape_ = true;
    return e;
}

PatchError PatchError::sampled_source(std::string reason) {
    PatchError e(Kind::SampledSource);
    e.reason_ = std::move(reason);
    return e;
}

PatchError PatchError::source_transport(SourceTransportError error) {
    PatchError e(Kind::SourceTransport);
    e.transport_ = error;
    return e;
}

// The pointer refers to storage inside this object, so it must not be used after the error is
// destroyed or assigned over.
const json::Error* PatchError::cause() const noexcept { return json_ ? &*json_ : nullptr; }

std::string PatchError::message() const {
    switch (kind_) {
        case Kind::Storage: return storage_->message();
        case Kind::Invalid: return fmt::format("invalid modular patch: {}", reason_);
        case Kind::Parameter:
            // Casting back to float recovers the exact value given to parameter(), so the text is
            // made from the float. A float 0.1 seen as a double is about 0.100000001490116, digits
            // the caller never supplied.
            return fmt::format("invalid parameter {}: {}", debug(*key_),
                               plain_number_text(static_cast<float>(number_)));
        case Kind::Parameter64:
            return fmt::format("invalid parameter {}: {}", debug(*key_), plain_number_text(number_));
        case Kind::Json: return fmt::format("modular patch JSON: {}", json_->message());
        case Kind::Tuning: return fmt::format("invalid tuning: {}", reason_);
        case Kind::Spectral:
            // The shape test must come first, because a shape error has no frame and partial set
            // by its factory.
            if (shape_) return fmt::format("invalid spectral frame shape: {}", reason_);
            return fmt::format("invalid spectral {} at frame {}, partial {}", reason_, frame_, partial_);
        case Kind::SampledSource: return fmt::format("invalid sampled source: {}", reason_);
        case Kind::SourceTransport: return transport_->message();
    }
    // Reached only if kind_ matches none of the cases; the result is then an empty string.
    return {};
}

}  // namespace orrin::synth
