// One end of a connection gesture on the graph canvas: a module's input or
// output port, or one of its parameters as a modulation target.
#pragma once

#include <cstdint>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::vale::workbench {

enum class EndpointKind : std::uint8_t { Input = 0, Output = 1, Parameter = 2 };

struct GraphEndpoint {
    std::uint32_t module = 0;
    std::uint8_t port = 0;         // Input and Output
    synth::ParameterId parameter;  // Parameter
    EndpointKind kind = EndpointKind::Input;

    static GraphEndpoint input(std::uint32_t module, std::uint8_t port) noexcept {
        return {module, port, {}, EndpointKind::Input};
    }
    static GraphEndpoint output(std::uint32_t module, std::uint8_t port) noexcept {
        return {module, port, {}, EndpointKind::Output};
    }
    static GraphEndpoint of_parameter(std::uint32_t module, synth::ParameterId parameter) noexcept {
        return {module, 0, parameter, EndpointKind::Parameter};
    }

    bool is_port() const noexcept { return kind != EndpointKind::Parameter; }
    // The port it names; meaningful for ports only.
    sound_design::PortReference port_reference() const noexcept {
        return {
            synth::NodeId{module}, port,
            kind == EndpointKind::Output ? sound_design::PortDirection::Output : sound_design::PortDirection::Input};
    }

    // Same module and kind, and the same port or the same parameter key (kind
    // byte, and the index byte for indexed families); the unused field does
    // not count.
    friend bool operator==(const GraphEndpoint& a, const GraphEndpoint& b) noexcept {
        if (a.module != b.module || a.kind != b.kind) return false;
        return a.kind == EndpointKind::Parameter ? a.parameter == b.parameter : a.port == b.port;
    }
};

}  // namespace orrin::vale::workbench
