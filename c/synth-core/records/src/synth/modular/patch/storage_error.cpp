#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth {

std::optional<SynthesisStorageError::Admission> SynthesisStorageError::admission() const noexcept {
    if (const auto* a = std::get_if<Admission>(&value_)) return *a;
    return std::nullopt;
}

std::string SynthesisStorageError::message() const {
    if (const auto* r = resource()) return r->message();
    switch (*admission()) {
        case Admission::NoInstrumentLayout: return "this instrument has no admitted synthesis storage layout";
        case Admission::SourcesNotAdmitted:
            return "prepared source payloads have not been admitted to this resource pool";
        case Admission::PatchNotAdmitted:
            return "compiled patch and document have not been admitted to this resource pool";
    }
    return "this instrument has no admitted synthesis storage layout";
}

std::string SynthesisStorageError::debug() const {
    if (const auto* r = resource()) return r->debug();
    switch (*admission()) {
        case Admission::NoInstrumentLayout: return "UnsupportedInstrument";
        case Admission::SourcesNotAdmitted: return "UnadmittedAssets";
        case Admission::PatchNotAdmitted: return "UnadmittedPreparation";
    }
    return "UnsupportedInstrument";
}

}  // namespace orrin::synth
