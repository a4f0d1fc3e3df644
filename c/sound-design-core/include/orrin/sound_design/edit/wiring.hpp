// Applying sound edits: the wiring, parameter, macro and global-control edits
// of a patch, and whole lists of sound edits on an edit transaction, compiled
// once after the list. An edit checks only what it needs itself (the objects
// it names exist, values fit the patch's precisions, binary64 choices fit
// their nodes) and keeps the schema as high as its features need; ports,
// identities and ranges are the compiler's to check.
#pragma once

#include <span>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"

namespace orrin::sound_design {

// Effect edits go to one copy of the transaction's output effects, every
// other edit to one copy of its patch, compiled once after the list (never for
// a list without patch edits). The first failing edit's error ends it and the
// transaction is dropped.
Result<PreparedEdit, AuthoringError> apply_sound_edit(EditTransaction transaction, std::span<const SoundEdit> edits);

// One patch edit. On failure the patch may hold part of the edit: callers
// work on a copy they drop then.
Status<AuthoringError> apply_wiring_edit(synth::Patch& patch, const SoundEdit& edit);

// The descriptor of the port a reference names.
Result<synth::PortDescriptor, AuthoringError> find_port(const PortReference& port, const synth::Patch& patch);
// A cable from whichever of the two is the output to the other, scale 1 and
// offset 0 in the patch's mapping precision.
Result<synth::Cable, AuthoringError> check_connection_ports(const PortReference& a, const PortReference& b,
                                                            const synth::Patch& patch);

// Scale and offset in the patch's mapping precision.
Result<synth::Cable, AuthoringError> convert_cable_mapping(synth::Cable cable, const synth::Patch& patch);
Result<synth::ParameterModulation, AuthoringError> convert_cable_mapping(synth::ParameterModulation route,
                                                                         const synth::Patch& patch);
// Value and route depths in the patch's mapping precision.
Result<synth::MacroSpec, AuthoringError> convert_macro_mapping(synth::MacroSpec macro, const synth::Patch& patch);

}  // namespace orrin::sound_design
