/*
 * Describes why a mapping continuation was refused, as a sentence for readers or as a compact name
 * for logs, both chosen by the error's kind. Only the resource kind carries a further error, whose
 * own text is passed through.
 */
#include "orrin/synth/modular/compile/mapping/continuation_error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

// Stores the underlying error together with the kind. The Resource cases of message and debug
// dereference storage_, so it must be set for that kind.
MappingContinuationError MappingContinuationError::resource(SynthesisStorageError error) noexcept {
    MappingContinuationError e(Kind::Resource);
    e.storage_ = error;
    return e;
}

std::string MappingContinuationError::message() const {
    switch (kind_) {
        case Kind::Resource: return std::string(storage_->message());
        case Kind::UnsupportedInstrument: return "mapping continuation requires a modular instrument";
        case Kind::IncompatibleTopology: return "mapping continuation requires the same DSP topology";
        case Kind::WrongSource: return "mapping continuation belongs to a different installed source";
        case Kind::IncompatibleRuntime: return "mapping continuation has an incompatible runtime owner or layout";
        case Kind::InvalidControls: return "mapping continuation contains invalid authored control updates";
    }
    // Reached only by a kind outside the enumeration, which gives an empty string.
    return {};
}

std::string MappingContinuationError::debug() const {
    switch (kind_) {
        case Kind::Resource: return fmt::format("Resource({})", storage_->debug());
        case Kind::UnsupportedInstrument: return "UnsupportedInstrument";
        case Kind::IncompatibleTopology: return "IncompatibleTopology";
        case Kind::WrongSource: return "WrongSource";
        case Kind::IncompatibleRuntime: return "IncompatibleRuntime";
        case Kind::InvalidControls: return "InvalidControls";
    }
    return {};
}

}  // namespace orrin::synth
