// The edit controller object: one block with its IEditController (also
// answering FUnknown and IPluginBase), INoteExpressionController,
// IMidiMapping, IUnitInfo, IConnectionPoint and private editor tables over the controller's shared state.
#pragma once

#include <memory>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/interface/object.hpp"

namespace orrin::plugin::controller {

struct EditControllerData {
    explicit EditControllerData(std::shared_ptr<ControllerShared> s) : shared(std::move(s)) {}
    EditControllerData(const EditControllerData&) = delete;
    EditControllerData& operator=(const EditControllerData&) = delete;
    // The last release ends what terminate would.
    ~EditControllerData();
    std::shared_ptr<ControllerShared> shared;
};

struct EditControllerTraits {
    using Data = EditControllerData;
    static constexpr std::size_t kTableCount = 6;
    static constexpr std::array<Answer, 8> kAnswers{{
        {vst::iid::FUnknown, 0},
        {vst::iid::IPluginBase, 0},
        {vst::iid::IEditController, 0},
        {vst::iid::INoteExpressionController, 1},
        {vst::iid::IMidiMapping, 2},
        {vst::iid::IUnitInfo, 3},
        {vst::iid::IConnectionPoint, 4},
        {vst::Iid::text("BrenikOVEDIT", 0x00000001), 5},
    }};
    static const std::array<const void*, 6> kTables;
};
using EditControllerObject = Object<EditControllerTraits>;

// A new controller with count 1, owned by the caller.
Result<vst::IEditController*, std::string> create_edit_controller();
// The shared state behind a controller this plug-in made (for its editor).
const std::shared_ptr<ControllerShared>& controller_shared(vst::IEditController* controller) noexcept;

}  // namespace orrin::plugin::controller
