// The module-and-port choice of a new connection: a module combo box of the
// modules with ports on the side, then a port combo box of that module's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

struct EndpointModuleEntry {
    std::uint32_t module = 0;
    std::string text;  // "#12 Filter"
};
struct EndpointChoiceModel {
    std::vector<EndpointModuleEntry> modules;
    std::string module_text;         // "#12", "" when nothing is selected
    std::vector<std::string> ports;  // "cutoff · Hertz"
    std::string port_text;           // the port's name, else "Choose port"
};

// Re-validates the selection first: a module without ports on the side gives
// way to the first module with some (port 0), a port past the count to 0.
EndpointChoiceModel endpoint_choice_model(const Catalog& catalog, const synth::Patch& design,
                                          std::optional<std::uint32_t>& module, std::size_t& port, bool input_side);

// The two combo boxes ("endpoint-node" and "endpoint-port" with the side).
void endpoint_choice(ulvar::gui::Ui& ui, const synth::Patch& design, std::optional<std::uint32_t>& module,
                     std::size_t& port, bool input_side);

}  // namespace orrin::vale::workbench
