/*
 * Exposes one edit controller object to the host through six tables of plain functions, one table
 * per interface. Most entries turn the interface pointer they receive back into the controller's
 * shared state and forward to a free function, wrapping the call in guarded with a fallback result
 * where one is needed. The template index used to reach the state, the index given to
 * unknown_slots and the table's position in kTables must all agree. Creation builds the shared
 * state first, moves it into the object block and returns interface 0; destroying the block runs
 * terminate on that state.
 */
#include "orrin/plugin/controller/edit_controller.hpp"

#include <cstring>

#include "orrin/plugin/controller/expression.hpp"
#include "orrin/plugin/controller/lifecycle.hpp"
#include "orrin/plugin/controller/parameters.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/view_host.hpp"
#include "orrin/plugin/interface/guard.hpp"

namespace orrin::plugin::controller {
namespace {

using Obj = EditControllerObject;

// K is the position of the interface in EditControllerTraits::kTables, so a function in the table
// at position 3 must use shared_of<3>. The shared pointer is dereferenced without a test, so the
// block must still hold its state. The result is a plain reference and keeps nothing alive.
template <std::size_t K, class I>
ControllerShared& shared_of(I* self) noexcept {
    return *Obj::data<K>(self).shared;
}

// IEditController.
vst::tresult ec_initialize(vst::IEditController* self, vst::FUnknown* context) {
    return guarded(vst::kResultFalse, [&] { return initialize(shared_of<0>(self), context); });
}
vst::tresult ec_terminate(vst::IEditController* self) {
    return guarded(vst::kResultFalse, [&] { return terminate(shared_of<0>(self)); });
}
vst::tresult ec_set_component_state(vst::IEditController* self, vst::IBStream* stream) {
    return guarded(vst::kResultFalse, [&] { return set_component_state(shared_of<0>(self), stream); });
}
// The controller argument is ignored here and in ec_get_state: both work on the stream alone and
// have no access to the shared state.
vst::tresult ec_set_state(vst::IEditController*, vst::IBStream* stream) {
    return guarded(vst::kResultFalse, [&] { return set_controller_state(stream); });
}
vst::tresult ec_get_state(vst::IEditController*, vst::IBStream* stream) {
    return guarded(vst::kResultFalse, [&] { return get_controller_state(stream); });
}
vst::int32 ec_parameter_count(vst::IEditController*) { return parameter_count(); }
vst::tresult ec_parameter_info(vst::IEditController* self, vst::int32 index, vst::ParameterInfo* info) {
    return guarded(vst::kResultFalse, [&] { return parameter_info(shared_of<0>(self), index, info); });
}
vst::tresult ec_string_by_value(vst::IEditController* self, vst::ParamID id, vst::ParamValue v, vst::TChar* text) {
    return guarded(vst::kResultFalse, [&] { return param_string_by_value(shared_of<0>(self), id, v, text); });
}
vst::tresult ec_value_by_string(vst::IEditController* self, vst::ParamID id, vst::TChar* text, vst::ParamValue* v) {
    return guarded(vst::kResultFalse, [&] { return param_value_by_string(shared_of<0>(self), id, text, v); });
}
// The return type has no room for an error code, so the fallback is the input itself: if the
// conversion of 0.25 fails, the host gets 0.25 back. ec_to_normalized does the same with the plain
// value.
vst::ParamValue ec_to_plain(vst::IEditController* self, vst::ParamID id, vst::ParamValue v) {
    return guarded(v, [&] { return normalized_to_plain(shared_of<0>(self), id, v); });
}
vst::ParamValue ec_to_normalized(vst::IEditController* self, vst::ParamID id, vst::ParamValue p) {
    return guarded(p, [&] { return plain_to_normalized(shared_of<0>(self), id, p); });
}
// The fallback is 0.0, which a host cannot tell apart from a parameter that really sits at its
// minimum.
vst::ParamValue ec_get_normalized(vst::IEditController* self, vst::ParamID id) {
    return guarded(0.0, [&] { return param_normalized(shared_of<0>(self), id); });
}
vst::tresult ec_set_normalized(vst::IEditController* self, vst::ParamID id, vst::ParamValue v) {
    return guarded(vst::kResultFalse, [&] { return set_param_normalized(shared_of<0>(self), id, v); });
}
vst::tresult ec_set_handler(vst::IEditController* self, vst::IComponentHandler* handler) {
    return guarded(vst::kResultFalse, [&] { return set_component_handler(shared_of<0>(self), handler); });
}
vst::IPlugView* ec_create_view(vst::IEditController* self, vst::FIDString name) {
    // The lambda spells out its return type because one branch returns nullptr and the other a
    // view pointer, which would not deduce to a single type.
    return guarded(static_cast<vst::IPlugView*>(nullptr), [&]() -> vst::IPlugView* {
        // The null test has to come first, since strcmp must not be given a null pointer. A name
        // other than "editor" gives no view.
        if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
        // Hands over the shared_ptr itself, not the reference from shared_of, so the callee has
        // the means to share ownership of the state.
        return create_editor_view(Obj::data<0>(self).shared);
    });
}

// INoteExpressionController.
vst::int32 ne_count(vst::INoteExpressionController*, vst::int32 bus, vst::int16 channel) {
    // The answer depends on bus and channel alone, and the callee is noexcept, so neither the
    // controller nor guarded is needed.
    return note_expression_count(bus, channel);
}
vst::tresult ne_info(vst::INoteExpressionController*, vst::int32 bus, vst::int16 channel, vst::int32 index,
                     vst::NoteExpressionTypeInfo* info) {
    return guarded(vst::kResultFalse, [&] { return note_expression_info(bus, channel, index, info); });
}
vst::tresult ne_string(vst::INoteExpressionController*, vst::int32 bus, vst::int16 channel,
                       vst::NoteExpressionTypeID type, vst::NoteExpressionValue v, vst::TChar* text) {
    return guarded(vst::kResultFalse, [&] { return note_expression_string(bus, channel, type, v, text); });
}
vst::tresult ne_value(vst::INoteExpressionController*, vst::int32 bus, vst::int16 channel,
                      vst::NoteExpressionTypeID type, const vst::TChar* text, vst::NoteExpressionValue* v) {
    return guarded(vst::kResultFalse, [&] { return note_expression_value_of(bus, channel, type, text, v); });
}

// IMidiMapping.
vst::tresult mm_assignment(vst::IMidiMapping*, vst::int32 bus, vst::int16 channel, vst::CtrlNumber controller,
                           vst::ParamID* id) {
    // No guarded here either, because midi_controller_assignment is declared noexcept.
    return midi_controller_assignment(bus, channel, controller, id);
}

// IUnitInfo.
vst::int32 ui_unit_count(vst::IUnitInfo*) { return kUnitCount; }
vst::tresult ui_unit_info(vst::IUnitInfo*, vst::int32 index, vst::UnitInfo* info) {
    return guarded(vst::kResultFalse, [&] { return unit_info(index, info); });
}
// There are no program lists. That is why ui_list_info rejects each index as invalid and why
// unit_info reports a program list id of -1; these answers have to change together if lists are
// added.
vst::int32 ui_list_count(vst::IUnitInfo*) { return 0; }
vst::tresult ui_list_info(vst::IUnitInfo*, vst::int32, vst::ProgramListInfo*) { return vst::kInvalidArgument; }
vst::tresult ui_program_name(vst::IUnitInfo*, vst::ProgramListID, vst::int32, vst::TChar*) { return vst::kResultFalse; }
vst::tresult ui_program_info(vst::IUnitInfo*, vst::ProgramListID, vst::int32, const vst::char8*, vst::TChar*) {
    return vst::kResultFalse;
}
vst::tresult ui_has_pitch_names(vst::IUnitInfo*, vst::ProgramListID, vst::int32) { return vst::kResultFalse; }
vst::tresult ui_pitch_name(vst::IUnitInfo*, vst::ProgramListID, vst::int32, vst::int16, vst::TChar*) {
    return vst::kResultFalse;
}
vst::UnitID ui_selected(vst::IUnitInfo* self) { return shared_of<3>(self).selected_unit; }
vst::tresult ui_select(vst::IUnitInfo* self, vst::UnitID unit) {
    // Unit ids double as row indexes in kUnits, so a range check is enough to validate one: 4 is
    // accepted, -1 is refused. A refused id leaves the earlier selection in place.
    if (unit < 0 || unit >= kUnitCount) return vst::kInvalidArgument;
    shared_of<3>(self).selected_unit = unit;
    return vst::kResultOk;
}
// Reports no unit for a bus and leaves the output id unwritten.
vst::tresult ui_unit_by_bus(vst::IUnitInfo*, vst::MediaType, vst::BusDirection, vst::int32, vst::int32, vst::UnitID*) {
    return vst::kResultFalse;
}
vst::tresult ui_program_data(vst::IUnitInfo*, vst::int32, vst::int32, vst::IBStream*) { return vst::kResultFalse; }

// Entries are matched to the table's fields by position, after the slots that unknown_slots
// supplies. Several neighbours share a signature, such as ec_set_state and ec_get_state, so
// swapping them would still compile and send host calls to the wrong function.
constexpr vst::IEditControllerVtbl kEditTable{
    Obj::unknown_slots<0>(), &ec_initialize,      &ec_terminate,       &ec_set_component_state,
    &ec_set_state,           &ec_get_state,       &ec_parameter_count, &ec_parameter_info,
    &ec_string_by_value,     &ec_value_by_string, &ec_to_plain,        &ec_to_normalized,
    &ec_get_normalized,      &ec_set_normalized,  &ec_set_handler,     &ec_create_view};
constexpr vst::INoteExpressionControllerVtbl kExpressionTable{Obj::unknown_slots<1>(), &ne_count, &ne_info, &ne_string,
                                                              &ne_value};
constexpr vst::IMidiMappingVtbl kMidiTable{Obj::unknown_slots<2>(), &mm_assignment};
// As in the other tables, the index given to unknown_slots must be this table's place in kTables,
// here 3, the same index that ui_selected and ui_select use to reach the state.
constexpr vst::IUnitInfoVtbl kUnitTable{
    Obj::unknown_slots<3>(), &ui_unit_count,      &ui_unit_info,  &ui_list_count, &ui_list_info, &ui_program_name,
    &ui_program_info,        &ui_has_pitch_names, &ui_pitch_name, &ui_selected,   &ui_select,    &ui_unit_by_bus,
    &ui_program_data};

// The connection functions sit behind interface 4, so they reach the same ControllerShared as the
// edit functions, but from a different interface pointer.
vst::tresult cp_connect(vst::IConnectionPoint* self, vst::IConnectionPoint* other) {
    return guarded(vst::kResultFalse, [&] { return connect_point(shared_of<4>(self), other); });
}
vst::tresult cp_disconnect(vst::IConnectionPoint* self, vst::IConnectionPoint* other) {
    return guarded(vst::kResultFalse, [&] { return disconnect_point(shared_of<4>(self), other); });
}
vst::tresult cp_notify(vst::IConnectionPoint* self, vst::IMessage* message) {
    return guarded(vst::kResultFalse, [&] { return notify_point(shared_of<4>(self), message); });
}
constexpr vst::IConnectionPointVtbl kConnectionTable{Obj::unknown_slots<4>(), &cp_connect, &cp_disconnect, &cp_notify};

// Payload pointer, length and ticket pass through unchanged; the result for unusual values is
// decided by private_submit.
vst::tresult pe_submit(IPrivateEditor* self, const std::uint8_t* payload, vst::uint32 length, std::uint64_t* ticket) {
    return guarded(vst::kResultFalse, [&] { return private_submit(shared_of<5>(self), payload, length, ticket); });
}
vst::tresult pe_take(IPrivateEditor* self, const std::uint64_t* ticket, std::uint8_t* buffer, vst::uint32 capacity,
                     vst::int32* length) {
    return guarded(vst::kResultFalse,
                   [&] { return private_take(shared_of<5>(self), ticket, buffer, capacity, length); });
}
// The ticket is const here and in pe_take, whereas pe_submit takes it writable because it is an
// output there.
vst::tresult pe_abandon(IPrivateEditor* self, const std::uint64_t* ticket) {
    return guarded(vst::kResultFalse, [&] { return private_abandon(shared_of<5>(self), ticket); });
}
constexpr IPrivateEditorVtbl kPrivateTable{Obj::unknown_slots<5>(), &pe_submit, &pe_take, &pe_abandon};

}  // namespace

// This order defines the interface indexes. The pointers are stored as const void*, so the
// compiler cannot notice a swap: exchanging two entries would make calls on one interface land in
// the functions of another.
const std::array<const void*, 6> EditControllerTraits::kTables{&kEditTable, &kExpressionTable, &kMidiTable,
                                                               &kUnitTable, &kConnectionTable, &kPrivateTable};

EditControllerData::~EditControllerData() {
    // The pointer can be empty, for instance after a move, hence the test. A host that already
    // called ec_terminate causes terminate to run a second time here. The call is guarded because
    // an exception leaving a destructor would end the process.
    if (shared) guarded_call([&] { terminate(*shared); });
}

Result<vst::IEditController*, std::string> create_edit_controller() {
    // On failure the error text is returned at once, before an object block exists, so there is
    // nothing to undo.
    ORRIN_ASSIGN_OR_RETURN(auto shared, ControllerShared::create());
    auto* block = Obj::create(std::move(shared));
    return Obj::interface<0, vst::IEditController>(block);
}

// The reference points into the object block and is valid only as long as the controller is; copy
// the shared_ptr to keep the state longer. The argument must be interface 0 of an object made by
// create_edit_controller, because the lookup does no type check.
const std::shared_ptr<ControllerShared>& controller_shared(vst::IEditController* controller) noexcept {
    return Obj::data<0>(controller).shared;
}

}  // namespace orrin::plugin::controller
