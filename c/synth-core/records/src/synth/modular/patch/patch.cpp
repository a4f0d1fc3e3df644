#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth {

void Patch::set_mapping_precision(bool binary64) {
    mapping_precision = binary64 ? PrecisionLaw::Binary64 : PrecisionLaw::LegacyF32;
    const auto convert = [binary64](MappingValue& value) { value = value.in_precision(binary64); };
    for (MacroSpec& macro : macros) {
        convert(macro.value);
        for (MacroRoute& route : macro.routes) convert(route.depth);
    }
    for (Cable& cable : cables) {
        convert(cable.scale);
        convert(cable.offset);
    }
    for (ParameterModulation& modulation : modulations) {
        convert(modulation.scale);
        convert(modulation.offset);
    }
}

}  // namespace orrin::synth
