// The edit controller's `createView`: a plug view whose host port is the
// controller's view services, registered among its live views.
#pragma once

#include <memory>

#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin::controller {

class ControllerShared;

// The view with its count at 1 for the caller; none before `initialize`, off
// the host UI thread, or with eight live views already.
vst::IPlugView* create_editor_view(const std::shared_ptr<ControllerShared>& shared);

}  // namespace orrin::plugin::controller
