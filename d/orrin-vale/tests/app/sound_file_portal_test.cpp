// A sound saved through the desktop's save dialog, the portal mocked by
// python3-dbusmock on a private session bus, then a later save killed.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_state_fixtures.hpp"
#include "killed_save.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/testing/mock_file_chooser.hpp"
#include "orrin/testing/private_bus.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/state/documents.hpp"

namespace orrin::vale::app {
namespace {

// Takes the save through real D-Bus calls: the application asks the portal, the mock answers with
// a fixed path, and the sound is written there. That file is then the starting point for the
// killed saves.
TEST(SoundFilePortal, ANewSoundSavedThroughThePortalStaysWholeWhenALaterSaveIsKilled) {
    // Where the private bus cannot be run, the test is skipped with the reason instead of failing.
    if (const auto why = orrin::testing::PrivateBus::missing()) GTEST_SKIP() << *why;
    orrin::testing::PrivateBus bus;
    ASSERT_EQ(bus.start(), "");
    // mkdtemp writes the final name over the X's, so this must be a writable array and `path` can
    // be built only after the call.
    char folder[] = "/tmp/orrin-portal-save-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/s.bnpatch";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    orrin::testing::MockFileChooser portal;
    // The answer is fixed before the application asks: one file URI that points at `path`.
    ASSERT_EQ(portal.start(bus.connection(), orrin::testing::build_path(ORRIN_VALE_CHOOSER_TEMPLATE),
                           R"({"uris": ["file://)" + path + R"("]})"),
              "");

    testing::HeadlessApp app;
    AppState state = app.state();
    state.file_dialogs = std::make_shared<ulvar::shell::PortalFileDialogs>(bus.address());
    ulvar::gui::testing::Harness h;
    apply_action(state, actions::SaveSound{}, h.ctx());
    ASSERT_EQ(state.status, "Saved " + path);
    // Reads back what the mock was asked, to check the suggested name and the file filter as well
    // as the result.
    const std::string asked = orrin::testing::MockFileChooser::last_request(bus.connection());
    EXPECT_NE(asked.find("method=SaveFile\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("current_name=sound.bnpatch"), std::string::npos) << asked;
    EXPECT_NE(asked.find("filter=Brenik sound:*.bnpreset,*.bnpatch,*.json"), std::string::npos) << asked;

    testing::expect_killed_saves_leave_one_whole_sound(state, path);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orrin::vale::app
