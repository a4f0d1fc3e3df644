// What the controller tells the host besides its parameters: the unit tree,
// the four note expressions with their texts, and the MIDI controller
// assignments of bus 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin::controller {

inline constexpr vst::int32 kUnitCount = 5;
vst::tresult unit_info(vst::int32 index, vst::UnitInfo* info);

inline constexpr vst::int32 kNoteExpressionCount = 4;
vst::int32 note_expression_count(vst::int32 bus, vst::int16 channel) noexcept;
vst::tresult note_expression_info(vst::int32 bus, vst::int16 channel, vst::int32 index,
                                  vst::NoteExpressionTypeInfo* info);
// The text of a note expression value; none for an unknown type or a value
// outside 0..=1 (-0 passes) or not finite.
std::optional<std::string> note_expression_text(vst::NoteExpressionTypeID type, double normalized);
// The whole text read as a number: the tuning within +-120 semitones, the
// others within 0..=1.
std::optional<double> note_expression_value(vst::NoteExpressionTypeID type, std::string_view text) noexcept;
vst::tresult note_expression_string(vst::int32 bus, vst::int16 channel, vst::NoteExpressionTypeID type,
                                    double normalized, vst::TChar* text);
vst::tresult note_expression_value_of(vst::int32 bus, vst::int16 channel, vst::NoteExpressionTypeID type,
                                      const vst::TChar* text, double* normalized);

vst::tresult midi_controller_assignment(vst::int32 bus, vst::int16 channel, vst::CtrlNumber controller,
                                        vst::ParamID* id) noexcept;

}  // namespace orrin::plugin::controller
