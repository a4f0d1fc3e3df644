// One value for a control without a host slot, carried as its exact bit
// pattern so that binary32 and binary64 values cross the JSON text unchanged.
// JSON form: an object tagged by "type" (written first, read anywhere) beside
// the variant's fields, or an array with the tag first.
//
//   {"type":"parameter","key":{"node":3,"parameter":"cutoff"},"bits":1056964608}
//   {"type":"global","id":"attack","bits":4602678819172646912}
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::service::editor {

// Most updates one request carries, and most targets one binding list holds.
inline constexpr std::size_t kMaxControlUpdates = 256;
inline constexpr std::size_t kMaxBindingTargets = 1024;
// The reader's text past either limit.
inline constexpr std::string_view kEntryLimit = "entry limit";

struct ControlWire {
    struct Parameter {
        synth::ParameterKey key;
        std::uint32_t bits = 0;  // binary32
        friend bool operator==(const Parameter&, const Parameter&) = default;
    };
    struct Parameter64 {
        synth::ParameterKey key;
        std::uint64_t bits = 0;
        friend bool operator==(const Parameter64&, const Parameter64&) = default;
    };
    struct Macro {
        std::uint32_t id = 0;
        std::uint32_t bits = 0;  // binary32
        friend bool operator==(const Macro&, const Macro&) = default;
    };
    struct Macro64 {
        std::uint32_t id = 0;
        std::uint64_t bits = 0;
        friend bool operator==(const Macro64&, const Macro64&) = default;
    };
    struct OutputEffect {
        synth::EffectParameterKey key;
        std::uint64_t bits = 0;
        friend bool operator==(const OutputEffect&, const OutputEffect&) = default;
    };
    struct Global {
        synth::GlobalControl id = synth::GlobalControl::Attack;
        std::uint64_t bits = 0;
        friend bool operator==(const Global&, const Global&) = default;
    };
    using Value = std::variant<Parameter, Parameter64, Macro, Macro64, OutputEffect, Global>;

    Value value;

    // Finite values only; a global control also needs a hot control whose law
    // admits the value. Nothing is clamped.
    static Result<ControlWire, EditorSessionError> check(ControlWire update);

    friend bool operator==(const ControlWire&, const ControlWire&) = default;
};

Result<ControlWire, json::Error> read_control_wire(const json::Value& value);
// Fails only for a parameter past its family bound, before writing anything.
Status<json::Error> write_control_wire(json::Writer& writer, const ControlWire& update);

// An array of at most kMaxControlUpdates updates.
Result<std::vector<ControlWire>, json::Error> read_control_updates(const json::Value& value);
Status<json::Error> write_control_updates(json::Writer& writer, std::span<const ControlWire> updates);

}  // namespace orrin::service::editor
