// The host's lifecycle calls on the edit controller: initialize, terminate,
// the component handler, the processor state handed over, and the
// controller's own state blob.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin::controller {

// "OVUI" and its version byte.
inline constexpr std::array<std::uint8_t, 5> kControllerStateBlob{'O', 'V', 'U', 'I', 0x01};

vst::tresult initialize(ControllerShared& shared, vst::FUnknown* context);
vst::tresult terminate(ControllerShared& shared);
vst::tresult set_component_handler(ControllerShared& shared, vst::IComponentHandler* handler);
vst::tresult set_component_state(ControllerShared& shared, vst::IBStream* stream);
vst::tresult set_controller_state(vst::IBStream* stream);
vst::tresult get_controller_state(vst::IBStream* stream);

}  // namespace orrin::plugin::controller
