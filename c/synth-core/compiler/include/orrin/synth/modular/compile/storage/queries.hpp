// Read-only questions editors and services ask of a compiled program: the
// storage its prepared assets take, the engine stream it belongs to and the
// numeric-law markers of its nodes. Nodes are found by binary search over the
// id-sorted node list.
#pragma once

#include <cstdint>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/compile/plan/law_marker.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth::compile {

// 8 bytes per source frame plus 8 per frame of every level (two binary32
// channels each), over the prepared samples.
std::uint64_t sample_payload_size(const CompiledPatch& program) noexcept;
// 48 bytes per partial of every frame, over the prepared spectra.
std::uint64_t spectrum_payload_size(const CompiledPatch& program) noexcept;
// The sample bytes of every wavetable bank.
std::uint64_t wavetable_bank_size(const CompiledPatch& program) noexcept;

// 3 when some prepared asset of the program was not charged to `owner`'s
// account, else 4, or 5 when the program is also installed for that owner
// (`installed_for_owner`, the host's knowledge) and its own reservation
// belongs to the owner.
std::uint8_t ownership_status(const CompiledPatch& program, const dsp::SynthesisBudget& owner,
                              bool installed_for_owner) noexcept;

// Compiled against no other account than `budget`'s (one account has one
// set of resource limits): prepared sources charged to another account are
// refused as SourcesNotAdmitted, a reservation of another account as
// PatchNotAdmitted. A program not reserved yet, as an editor's candidate,
// passes; installing it is `check_program_admission`'s question.
Status<SynthesisStorageError> check_program_account(const CompiledPatch& program,
                                                    const dsp::SynthesisBudget& budget) noexcept;

// Admitted when the program was compiled against `budget`'s account (and so
// under its resource limits): ownership status 5 for that owner. Status 3 is
// refused as SourcesNotAdmitted, status 4 as PatchNotAdmitted.
Status<SynthesisStorageError> check_program_admission(const CompiledPatch& program,
                                                      const dsp::SynthesisBudget& budget) noexcept;

// Every prepared source of the four lists (banks, spectrum banks, prepared
// samples, reconstructions) admitted to `stream`; none admitted to no stream.
bool owned_by_stream(const CompiledPatch& program, StreamIdentity stream) noexcept;

// SourcesNotAdmitted unless `owned_by_stream`; else PatchNotAdmitted unless
// the program and its document were admitted to `stream` too.
Status<SynthesisStorageError> stream_ownership(const CompiledPatch& program, StreamIdentity stream) noexcept;

// `NodeLawMarker::not_found()` for an id no node has.
NodeLawMarker node_law_marker(const CompiledPatch& program, std::uint32_t node_id) noexcept;
// Node flag 2 for an unknown node, parameter code or slot.
ParameterLawMarker parameter_law_marker(const CompiledPatch& program, std::uint32_t node_id, std::uint8_t parameter,
                                        std::uint8_t slot) noexcept;

}  // namespace orrin::synth::compile
