// What tests, benchmarks and fuzz targets read of an editor view besides its
// host interface, and the smallest coordinator a view can draw with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../view/view_internal.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::view {

// The kit's central panel with one label.
class LabelCoordinator final : public ViewCoordinator {
public:
    void ui(gui::Context& ctx) override {
        gui::CentralPanel().show(ctx, [](gui::Ui& ui) { gui::label(ui, "Orrin Vale"); });
    }
};
inline std::shared_ptr<ViewCoordinator> minimal_coordinator() { return std::make_shared<LabelCoordinator>(); }

// The current child's last rendered pixels.
inline std::vector<std::uint32_t> last_frame(const PlugViewShared& shared) {
    auto& self = const_cast<PlugViewShared&>(shared);
    auto guard = self.lock.lock();
    if (!guard || !(*guard)->child) return {};
    return (*guard)->child->pixels;
}

// The GUI context of the view (to give a widget focus).
inline std::shared_ptr<gui::Context> view_context(const PlugViewShared& shared) {
    auto& self = const_cast<PlugViewShared&>(shared);
    auto guard = self.lock.lock();
    return guard ? (*guard)->context : nullptr;
}

}  // namespace orrin::plugin::view
