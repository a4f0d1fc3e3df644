// The controller's editor services over its transport's client end: a request
// sent to the processor, its answer taken once delivered, or the request
// abandoned. All on the host UI thread the controller was initialized on.
#pragma once

#include <span>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"

namespace orrin::service::editor {
class EditorSession;
struct PreparedEditTicket;
}  // namespace orrin::service::editor

namespace orrin::plugin::controller {

// The private editor interface: raw editor requests from any code in the
// host process. It stays in-process, and the processor's revision checks
// apply to whatever it sends.
inline constexpr vst::Iid kPrivateEditorIid = vst::Iid::text("BrenikOVEDIT", 0x00000001);
inline constexpr vst::uint32 kPrivatePayloadLimit = 0x8800000;
struct IPrivateEditor;
struct IPrivateEditorVtbl {
    vst::FUnknownVtbl unknown;
    vst::tresult (*submit)(IPrivateEditor* self, const std::uint8_t* payload, vst::uint32 length,
                           std::uint64_t* ticket);
    vst::tresult (*take)(IPrivateEditor* self, const std::uint64_t* ticket, std::uint8_t* buffer, vst::uint32 capacity,
                         vst::int32* length);
    vst::tresult (*abandon)(IPrivateEditor* self, const std::uint64_t* ticket);
};
struct IPrivateEditor {
    const IPrivateEditorVtbl* vtbl;
};

// The three slots over a controller's shared state; tickets are three u64
// (client owner, client connection, number).
vst::tresult private_submit(ControllerShared& shared, const std::uint8_t* payload, vst::uint32 length,
                            std::uint64_t* ticket);
vst::tresult private_take(ControllerShared& shared, const std::uint64_t* ticket, std::uint8_t* buffer,
                          vst::uint32 capacity, vst::int32* length);
vst::tresult private_abandon(ControllerShared& shared, const std::uint64_t* ticket);

inline constexpr std::string_view kNotInitialized = "controller is not initialized";

// The controller's IConnectionPoint: its connection number is the
// transport's.
vst::tresult connect_point(ControllerShared& shared, vst::IConnectionPoint* other);
vst::tresult disconnect_point(ControllerShared& shared, vst::IConnectionPoint* other);
vst::tresult notify_point(ControllerShared& shared, vst::IMessage* message);

Result<RequestTicket, EditorSessionError> send_editor_request(ControllerShared& shared, std::string_view payload);
// A request carrying prepared sounds (admit, import, reserve): each must have
// been compiled against the controller's budget account (an editor's
// candidate, not reserved yet, passes), else that refusal and nothing is
// sent. The sent request holds the sounds until its answer is taken.
Result<RequestTicket, EditorSessionError> send_editor_request(
    ControllerShared& shared, std::string_view payload, std::span<const synth::compile::CompiledPatchHandle> prepared);
// The editor session's prepared edit sent as above with its candidate sound
// (an admit's or import's), its ticket recorded in the session.
Result<RequestTicket, EditorSessionError> send_prepared_edit(ControllerShared& shared,
                                                             service::editor::EditorSession& session,
                                                             const service::editor::PreparedEditTicket& ticket);
// The snapshot request, asked for against `program` and checked as above;
// its answer's document is adopted when it arrives.
Result<RequestTicket, EditorSessionError> send_snapshot_request(ControllerShared& shared,
                                                                const synth::compile::CompiledPatchHandle& program);
// The answer once delivered; StillPending before.
PollOutcome take_editor_answer(ControllerShared& shared, const RequestTicket& ticket);
// The render-diagnostics request, the coordinator's periodic poll: no host
// callback is entered for it. Its answer, once delivered, decoded; an
// answer of a processor without diagnostics, or any refusal, is an error.
Result<RequestTicket, EditorSessionError> send_render_diagnostics_request(ControllerShared& shared);
Result<std::optional<service::editor::CollectedRenderDiagnostics>, EditorSessionError> take_render_diagnostics(
    ControllerShared& shared, const RequestTicket& ticket);
bool abandon_editor_request(ControllerShared& shared, const RequestTicket& ticket);

// A result carrying a host document: its state prepared and taken into the
// parameter model, the host told what changed (restartComponent 4, 8, 12, 20,
// 28 or nothing); gestures end when the document is of another session or
// the parameters changed. Other results change nothing.
Status<std::string> adopt_document(ControllerShared& shared, const EditorResult& result);

}  // namespace orrin::plugin::controller
