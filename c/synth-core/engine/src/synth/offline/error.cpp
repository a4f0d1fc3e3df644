/*
 * Turns offline execution and output errors into text, as a sentence or in a compact form that
 * names the kind. An output error wraps one of two other errors and hands the formatting to it.
 */
#include "orrin/synth/offline/error.hpp"

#include <fmt/format.h>

#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::synth {

// Only this kind fills pool_error_, and both text methods read it only for this kind.
OfflineExecutionError OfflineExecutionError::workers(std::string pool_error) {
    OfflineExecutionError e(Kind::Workers);
    e.pool_error_ = std::move(pool_error);
    return e;
}

std::string OfflineExecutionError::message() const {
    switch (kind_) {
        case Kind::InvalidThreads: return "offline worker count must be 0 (automatic) or 1..=16";
        case Kind::AlreadyRendering: return "offline execution must be prepared before the first engine render";
        case Kind::Workers: return fmt::format("could not create offline workers: {}", pool_error_);
    }
    return {};
}

std::string OfflineExecutionError::debug() const {
    switch (kind_) {
        case Kind::InvalidThreads: return "InvalidThreads";
        case Kind::AlreadyRendering: return "AlreadyRendering";
        // The pool's text is free-form, so it is quoted to set it apart from the surrounding form.
        case Kind::Workers: return fmt::format("Workers({})", debug_quoted(pool_error_));
    }
    return {};
}

std::string OfflineOutputError::message() const {
    if (const auto* e = buffering()) return e->message();
    // Dereferenced without a test, which relies on the error holding a voice execution error
    // whenever buffering() is null.
    return voice_execution()->message();
}

std::string OfflineOutputError::debug() const {
    if (const auto* e = buffering()) return fmt::format("Buffering({})", e->debug());
    return fmt::format("VoiceExecution({})", voice_execution()->debug());
}

}  // namespace orrin::synth
