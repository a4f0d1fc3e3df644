/*
 * Feeds import actions to a port that records them and checks what reaches it, in which order and
 * under which lock state. Apply first resets the dialog inside with_view_lock and then goes to
 * commit_import; the other actions go to handle_import_action. The port keeps a reference to the
 * same dialog the actions work on, so it can see at commit time whether the reset has already
 * happened.
 */
#include "orrin/plugin/import_actions/import_actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orrin::plugin {
namespace {

namespace action = panels::sound_import::import_action;
using panels::sound_import::HostTarget;

// Records what reaches the coordinator, and whether the dialog was already
// reset when the commit came.
class RecordingPort final : public ImportActionPort {
public:
    explicit RecordingPort(SoundImportDialog& dialog) : dialog_(dialog) {}

    bool with_view_lock(FunctionRef<void()> body) override {
        // A poisoned lock returns false without running the body, so work meant for the inside of
        // the lock never happens.
        if (poisoned) return false;
        locked = true;
        body();
        locked = false;
        return true;
    }
    Status<std::string> commit_import(const action::Apply& pending) override {
        calls.push_back("commit");
        committed.push_back(pending);
        // Read at the moment of the commit, since a check after the whole run could not tell a
        // reset before it from one after it.
        reset_before_commit = dialog_.exposure.selection.empty() && !dialog_.drawn;
        if (!commit_failure.empty()) return fail(commit_failure);
        return {};
    }
    Status<std::string> handle_import_action(const ImportAction& action) override {
        // The lock state becomes part of the recorded text, so a call made from inside the lock
        // fails the comparison of the lists.
        calls.push_back(locked ? "handled under the lock" : "handled");
        handled.push_back(action);
        if (std::holds_alternative<action::OpenPath>(action)) return fail(std::string("no such sound"));
        return {};
    }

    bool poisoned = false;
    bool locked = false;
    bool reset_before_commit = false;
    std::string commit_failure;
    std::vector<std::string> calls;
    std::vector<action::Apply> committed;
    std::vector<ImportAction> handled;

private:
    SoundImportDialog& dialog_;
};

// Fills the fields with values that a reset would change, and a file path that it must keep.
SoundImportDialog drawn_dialog() {
    SoundImportDialog dialog;
    dialog.drawn = true;
    dialog.preview_for = 4;
    dialog.file_path = "kept.bnpatch";
    dialog.exposure.selection = {HostTarget::macro(1)};
    return dialog;
}

TEST(ImportActions, ApplyResetsTheDialogUnderTheLockThenCommits) {
    SoundImportDialog dialog = drawn_dialog();
    RecordingPort port(dialog);
    const action::Apply apply{{HostTarget::macro(1)}, true, 4};
    // OpenPath fails in this port and stands in the middle on purpose: the two actions after it
    // must still be carried out, and its error must be the only one returned.
    std::vector<ImportAction> actions{apply, action::ChooseFile{9}, action::OpenPath{" x ", 9},
                                      action::ChooseFactory{3, 9}, action::Cancel{4}};
    const std::vector<std::string> failures = carry_out_import_actions(actions, dialog, port);
    EXPECT_TRUE(actions.empty());
    ASSERT_EQ(port.committed.size(), 1u);
    EXPECT_EQ(port.committed[0], apply);
    EXPECT_TRUE(port.reset_before_commit);
    EXPECT_EQ(dialog.file_path, "kept.bnpatch");
    // The source actions and Cancel go to the coordinator, in order, outside the lock.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"commit", "handled", "handled", "handled", "handled"}));
    ASSERT_EQ(port.handled.size(), 4u);
    // The path arrives with its spaces, so nothing trims it on the way.
    EXPECT_EQ(port.handled[1], ImportAction(action::OpenPath{" x ", 9}));
    EXPECT_EQ(failures, std::vector<std::string>{"no such sound"});
}

TEST(ImportActions, APoisonedLockRefusesApplyAndKeepsTheDialog) {
    SoundImportDialog dialog = drawn_dialog();
    RecordingPort port(dialog);
    port.poisoned = true;
    // The reset sits inside the lock and the commit depends on it. With the lock refused, neither
    // takes place and the user's choices stay in the dialog.
    const Status<std::string> done = carry_out_import_action(action::Apply{{}, false, 4}, dialog, port);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "view lock poisoned");
    EXPECT_TRUE(port.committed.empty());
    EXPECT_TRUE(dialog.drawn);
    EXPECT_EQ(dialog.exposure.selection.size(), 1u);

    // The coordinator's failure is shown as it reports it.
    port.poisoned = false;
    port.commit_failure = "an editor admission is awaiting its host result";
    const Status<std::string> refused = carry_out_import_action(action::Apply{{}, false, 4}, dialog, port);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), port.commit_failure);
}

}  // namespace
}  // namespace orrin::plugin
