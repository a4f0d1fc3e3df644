// The checks of the processor's receipt for a prepared edit: the returned
// document is installed only when it is exactly what was asked, built on the
// document the edit was prepared against.
#pragma once

#include <string_view>

#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth_host/state/retired_binding.hpp"

namespace orrin::service::editor {

inline constexpr std::string_view kInvalidAdmissionReceipt = "host returned an invalid admission receipt";
inline constexpr std::string_view kUnrequestedBindingAdmission = "host returned an unrequested binding admission";
inline constexpr std::string_view kInvalidSourceIdentity = "invalid source identity";
inline constexpr std::string_view kDiscardedAllocationHistory = "host discarded accepted allocation history";
inline constexpr std::string_view kUnrequestedSoundAdmission = "host returned an unrequested sound admission";
inline constexpr std::string_view kInvalidReservationReceipt = "host returned an invalid reservation receipt";
inline constexpr std::string_view kUnrequestedAllocationHistory = "host returned unrequested allocation history";
inline constexpr std::string_view kBindingHistoryChanged = "host changed binding history during reservation";
inline constexpr std::string_view kTopologyChanged = "host changed voice-pool topology during reservation";
inline constexpr std::string_view kSoundStructureChanged = "host changed sound structure during reservation";

Result<HostDocument, EditorSessionError> check_admission_receipt(
    const EditorSession& session, const HostDocument& basis, const AuthoringRevision& expected, HostSnapshot returned,
    const synth_host::AllocationHistory& requested, const sound_design::SoundDocument& candidate,
    const BindingsWire& bindings);

Status<EditorSessionError> check_binding_admission(const EditorSession& session, const HostDocument& basis,
                                                   const HostDocument& returned,
                                                   const sound_design::SoundDocument& candidate,
                                                   const BindingsWire& bindings, bool import);

Result<HostDocument, EditorSessionError> check_reservation_receipt(const EditorSession& session,
                                                                   const HostDocument& basis,
                                                                   const AuthoringRevision& expected,
                                                                   HostSnapshot returned,
                                                                   const synth_host::AllocationHistory& requested);

// `basis` is the basis document's State: last active values are compared only
// for records it already held retired or dormant with the same slot and target.
bool binding_record_matches(const State& basis, const synth_host::RetiredBinding& rebuilt,
                            const synth_host::RetiredBinding& returned);

}  // namespace orrin::service::editor
