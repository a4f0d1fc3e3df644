/*
 * Adds macro control to a resonant patch that has already been built: the Brightness macro also
 * lowers damping, and a Ringing macro lengthens the decay. It must run after node 1 has its decay
 * and damping and after the Brightness macro exists, since the checks treat their absence as a
 * broken precondition.
 */
#include "orrin/sound_design/generation/sources/resonant.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::sound_design {

void finish_resonant_source(EmissionBuilder& e) {
    using Code = synth::ParameterCode;
    synth::Patch& patch = e.patch;
    const auto node = std::ranges::find_if(patch.nodes, [](const synth::NodeSpec& n) { return n.id.value == 1; });
    check(node != patch.nodes.end(), "a resonant sound has its resonator");
    const auto ringing = node->parameters.get(Code::ResonanceDecay);
    const auto damping = node->parameters.get(Code::Damping);
    check(ringing.has_value() && damping.has_value(), "the resonator holds its ringing and damping");
    const auto brightness =
        std::ranges::find_if(patch.macros, [](const synth::MacroSpec& m) { return m.name == "Brightness"; });
    check(brightness != patch.macros.end(), "a created sound has its brightness macro");
    const synth::ParameterDescriptor* d =
        synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node->kind), Code::ResonanceDecay);
    check(d != nullptr, "resonator ringing is catalogued");

    const float r = ringing->in_precision(false).binary32_value();
    const float a = damping->in_precision(false).binary32_value();
    // With no damping there is nothing to take away, so no route is added. Otherwise the depth is
    // the negated value: damping of 0.3 gets -0.3, which brings it to 0 at full depth.
    if (a > 0.0f) {
        brightness->routes.push_back(synth::MacroRoute{
            .target = {synth::NodeId{1}, Code::Damping},
            .depth = synth::MappingValue::binary32(-a),
        });
    }
    // Limits the added decay to what is left below the catalogue maximum. With a maximum of 10, a
    // decay of 2 gets 6 more, four times the start, while a decay of 4 gets 6 and not 12.
    const float room = d->maximum - r;
    const float three = 3.0f * r;
    // std::min would pass on a NaN first argument, so that case falls back to the remaining room.
    const float f = std::isnan(three) ? room : std::min(three, room);
    // A decay already at its maximum has no room left, and the patch then gets no Ringing macro.
    if (f > 0.0f) {
        const EmittedRoute route[] = {{1, Code::ResonanceDecay, f}};
        emit_macro(e, "Ringing", route);
    }
}

}  // namespace orrin::sound_design
