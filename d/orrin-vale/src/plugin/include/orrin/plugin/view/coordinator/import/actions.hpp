// The coordinator's side of the sound import: the import panel's actions
// carried out against its editor session and observation, the tick's poll,
// and the view's `ImportActionPort` over the editor owner.
#pragma once

#include <memory>

#include "orrin/plugin/import_actions/import_actions.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/plugin/view/coordinator/import/preview.hpp"

namespace orrin::plugin::coordinator::import {

// What a preparation started now would be made against; none without a
// session or a coherent observation of the session's document.
std::optional<Baseline> import_baseline(const ViewCoordinator& coordinator);
ImportContext import_context(const ViewCoordinator& coordinator, bool applying);

// The stages against the observation's host document and the editor
// session's import transaction: factory sounds, the portal's file chooser,
// the sound brought into the transaction's identities, exposure and slot
// counts of the document, and the candidate's own edit session.
Stages document_stages(std::shared_ptr<const synth_host::State> document, sound_design::EditTransaction transaction);

Status<Error> open_import_action(ViewCoordinator& coordinator);
// ChooseFile, OpenPath, ChooseFactory (their stamp is the import generation)
// and Cancel.
Status<Error> handle_import_action(ViewCoordinator& coordinator, const ImportAction& action);
// Apply: the candidate with the chosen targets becomes the pending import edit.
Status<Error> commit_import(ViewCoordinator& coordinator, const panels::sound_import::import_action::Apply& apply);
void poll_coordinator_import(ViewCoordinator& coordinator);
// The prepared candidate as the import dialog shows it: its identity is the
// import generation its Apply must carry; each bindable target with its
// proposed slot; the free parameter IDs.
panels::sound_import::ImportCandidate import_candidate_of(const Candidate& candidate, std::uint64_t generation);

// The view's port: each call is one owner operation.
class CoordinatorImportPort final : public ImportActionPort {
public:
    CoordinatorImportPort(controller::ControllerShared& shared, std::shared_ptr<EditorOwner> owner)
        : shared_(shared), owner_(std::move(owner)) {}
    bool with_view_lock(FunctionRef<void()> body) override;
    Status<std::string> commit_import(const panels::sound_import::import_action::Apply& pending) override;
    Status<std::string> handle_import_action(const ImportAction& action) override;

private:
    controller::ControllerShared& shared_;
    std::shared_ptr<EditorOwner> owner_;
};

}  // namespace orrin::plugin::coordinator::import
