// Why a patch document could not be read, written or built into an instrument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/json/error.hpp"
#include "orrin/synth/modular/compile/binding/transport_error.hpp"
#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth {

class PatchError {
public:
    enum class Kind : std::uint8_t {
        Storage,
        Invalid,
        Parameter,
        Parameter64,
        Json,
        Tuning,
        Spectral,
        SampledSource,
        SourceTransport,
    };

    static PatchError storage(SynthesisStorageError error);
    static PatchError invalid(std::string reason);
    static PatchError parameter(ParameterKey key, float value);
    static PatchError parameter64(ParameterKey key, double value);
    static PatchError json(json::Error error);
    static PatchError tuning(std::string reason);
    // A refused partial of a spectral frame ...
    static PatchError spectral(std::string reason, std::uint64_t frame, std::uint64_t partial);
    // ... or a refused frame shape.
    static PatchError spectral_shape(std::string reason);
    static PatchError sampled_source(std::string reason);
    static PatchError source_transport(SourceTransportError error);

    Kind kind() const noexcept { return kind_; }
    // The reason text of Invalid, Tuning, Spectral and SampledSource; empty otherwise.
    const std::string& reason() const noexcept { return reason_; }
    // The key of Parameter and Parameter64.
    const std::optional<ParameterKey>& parameter_key() const noexcept { return key_; }
    // The underlying failure: the JSON reader's or writer's error, for Json only.
    const json::Error* cause() const noexcept;
    // The storage refusal of Storage.
    const SynthesisStorageError* storage_error() const noexcept { return storage_ ? &*storage_ : nullptr; }

    // "invalid modular patch: {}", "modular patch JSON: {}", "invalid parameter
    // {key}: {value}", ...; Storage and SourceTransport show their refusal's own text.
    std::string message() const;

private:
    explicit PatchError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string reason_;
    std::optional<ParameterKey> key_;
    double number_ = 0.0;  // a Parameter's binary32 value widened exactly
    std::uint64_t frame_ = 0;
    std::uint64_t partial_ = 0;
    bool shape_ = false;
    std::optional<json::Error> json_;
    std::optional<SynthesisStorageError> storage_;
    std::optional<SourceTransportError> transport_;
};

}  // namespace orrin::synth
