// The chooser against a scripted portal on a private bus of the test's own:
// dbus-daemon listens on a socket in a folder the test makes, and only the
// test's environment names it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orrin/plugin/bridge/import_request.hpp"
#include "orrin/plugin/portal/chooser.hpp"
#include "orrin/plugin/testing/fake_portal.hpp"
#include "orrin/testing/child_process.hpp"

namespace orrin::plugin {
namespace {

using testing::FakePortal;
using testing::PortalFilterRecord;
using testing::PortalScript;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // a change to the environment. A null value removes the variable. Only the pointer to the name
    // is kept, so the name must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // No saved value means the variable was absent, so it is removed again instead of being left
    // as an empty string.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Gives each test its own bus daemon, folder and environment. open_file takes no address, so
// DBUS_SESSION_BUS_ADDRESS is how it finds this bus.
class PortalChooserConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char folder[] = "/tmp/orrin-portal-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        address_ = orrin::testing::start_private_session_bus(daemon_, "unix:path=" + folder_ + "/bus");
        ASSERT_FALSE(address_.empty()) << "the private bus did not start";
        env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
    }
    // Runs after a skipped or failed SetUp too, when env_ and folder_ may still be empty. The
    // folder goes last because the daemon's socket lives in it.
    void TearDown() override {
        env_.reset();
        daemon_.end();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    orrin::testing::ChildProcess daemon_;
    std::string folder_;
    std::string address_;
    std::optional<ScopedEnv> env_;
};

PortalScript answering(std::uint32_t status, std::vector<std::string> uris) {
    PortalScript script;
    script.status = status;
    script.uris = std::move(uris);
    return script;
}

// Folds three outcomes into one text: an error gives its message, an empty optional gives
// "nothing", and a file gives "path " and its path. The first star opens the Result, the second
// the optional.
std::string outcome_text(const Result<ChosenFile, PortalError>& got) {
    if (!got) return got.error().message();
    return *got ? "path " + **got : "nothing";
}

TEST_F(PortalChooserConcurrent, SoundFileRequestAndTheAnswerOfThePinnedSenderOnly) {
    ASSERT_TRUE(address_.starts_with("unix:path=" + folder_ + "/bus,")) << address_;
    PortalScript script = answering(0, {"file:///x/a%20b.bnpreset"});
    script.forged_response_first = true;
    FakePortal portal(address_, script);
    ASSERT_EQ(portal.failure(), "");
    std::atomic<bool> cancel{false};
    const auto chosen = import_sound_request(cancel);
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    // The forged answer from the second connection came first and was ignored.
    EXPECT_EQ(*chosen, ChosenFile("/x/a b.bnpreset"));

    const auto requests = portal.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.parent_window, "");
    EXPECT_EQ(r.title, "Import sound");
    EXPECT_EQ(r.handle_token, "brenik_file");
    EXPECT_EQ(r.multiple, false);
    EXPECT_EQ(r.modal, true);
    EXPECT_EQ(r.filters, (std::vector<PortalFilterRecord>{
                             {"Orrin Vale sounds", {{0, "*.bnpatch"}, {0, "*.bnpreset"}}},
                         }));
    // The vectors must match in order and length, so this also shows that no current_folder key is
    // sent when no folder was set.
    EXPECT_EQ(r.option_keys, (std::vector<std::string>{"handle_token", "multiple", "modal", "filters"}));
    EXPECT_FALSE(r.current_folder.has_value());
    EXPECT_TRUE(portal.closes().empty());
}

TEST_F(PortalChooserConcurrent, ResponseStatusesAndResults) {
    struct Case {
        std::uint32_t status;
        std::vector<std::string> uris;
        std::string outcome;
    };
    // Status 1 is an empty result and not an error, while 2 and 3 are errors with different texts.
    // With status 0 the URIs decide: none or two are refused, and a single one still has to pass
    // the file URI check.
    const Case cases[] = {
        {1, {}, "nothing"},
        {2, {}, "file portal rejected the request (status 2)"},
        {3, {}, "invalid file portal response: unknown response status"},
        {0, {}, "invalid file portal response: missing file URI array"},
        {0, {"file:///a", "file:///b"}, "invalid file portal response: expected exactly one file"},
        {0, {"file:///x?y"}, "invalid file portal response: file URI contains query or fragment"},
        {0, {"file://localhost/%C3%A9t%C3%A9.bnpatch"}, "path /\xC3\xA9t\xC3\xA9.bnpatch"},
    };
    for (const Case& c : cases) {
        FakePortal portal(address_, answering(c.status, c.uris));
        ASSERT_EQ(portal.failure(), "");
        std::atomic<bool> cancel{false};
        FileChooserOptions options;
        EXPECT_EQ(outcome_text(PortalFileChooser::open_file(options, cancel)), c.outcome) << c.status;
    }
}

TEST_F(PortalChooserConcurrent, ParentWindowFolderAndAllFilesEntry) {
    FakePortal portal(address_, answering(1, {}));
    ASSERT_EQ(portal.failure(), "");
    FileChooserOptions options;
    options.set_current_folder("/home/u/sounds");
    options.set_all_files_label("All files");
    std::atomic<bool> cancel{false};
    // The window id is sent as lower-case hex without the 0x, so 0x2A00005 becomes x11:2a00005.
    EXPECT_EQ(outcome_text(PortalFileChooser::open_file(options, cancel, 0x2A00005u)), "nothing");
    const auto requests = portal.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].parent_window, "x11:2a00005");
    EXPECT_EQ(requests[0].title, "Open file");
    const std::string folder = "/home/u/sounds";
    std::vector<std::uint8_t> bytes(folder.begin(), folder.end());
    // The folder travels as raw bytes with a closing zero, here 14 characters and so 15 bytes.
    bytes.push_back(0);
    EXPECT_EQ(requests[0].current_folder, bytes);
    EXPECT_EQ(requests[0].filters, (std::vector<PortalFilterRecord>{{"All files", {{0, "*"}}}}));

    // Refused before anything reaches the portal.
    EXPECT_EQ(outcome_text(PortalFileChooser::open_file(options, cancel, 0u)),
              "invalid file portal request: zero X11 window");
    // The explicit length 4 keeps the zero byte and the b; without it the string would end at /a.
    options.set_current_folder(std::string("/a\0b", 4));
    EXPECT_EQ(outcome_text(PortalFileChooser::open_file(options, cancel)),
              "invalid file portal request: directory contains a zero byte");
    EXPECT_EQ(portal.requests().size(), 1u);
}

TEST_F(PortalChooserConcurrent, CancelWhileTheDialogIsOpenClosesItAndReturnsNothing) {
    // Declared before the fake, which is given a pointer to it, so that it is destroyed after the
    // fake. With no response scripted, this flag is what ends the wait.
    std::atomic<bool> cancel{false};
    PortalScript script;
    script.respond = false;
    script.cancel_after_reply = &cancel;
    FakePortal portal(address_, script);
    ASSERT_EQ(portal.failure(), "");
    EXPECT_EQ(outcome_text(PortalFileChooser::open_file(FileChooserOptions(), cancel)), "nothing");
    const auto requests = portal.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The bus hands out the sender name, so the expected path is worked out from the one the fake
    // recorded. Exactly one close must arrive.
    EXPECT_EQ(portal.closes(), std::vector<std::string>{portal_request_path(requests[0].sender)});

    // Already set: nothing, and nothing is asked.
    EXPECT_EQ(outcome_text(PortalFileChooser::open_file(FileChooserOptions(), cancel)), "nothing");
    EXPECT_EQ(portal.requests().size(), 1u);
}

// The daemon runs but the test puts no FakePortal on it. The text after the prefix is the bus's
// own, so the test only checks that there is some.
TEST_F(PortalChooserConcurrent, WithoutAPortalTheBusErrorIsTheText) {
    std::atomic<bool> cancel{false};
    const auto got = import_sound_request(cancel);
    ASSERT_FALSE(got.has_value());
    const std::string prefix = "file portal unavailable: ";
    EXPECT_TRUE(got.error().starts_with(prefix)) << got.error();
    EXPECT_GT(got.error().size(), prefix.size());
}

// Plain TEST, without the fixture, so it runs even where dbus-daemon is not installed.
TEST(SessionBusAddress, AnUnsetOrRefusedAddressConnectsNowhere) {
    std::atomic<bool> cancel{false};
    {
        // The inner block ends this override before the second ScopedEnv saves the variable.
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", nullptr);
        EXPECT_EQ(outcome_text(PortalFileChooser::open_file(FileChooserOptions(), cancel)),
                  "invalid file portal request: an explicit Unix session bus address is required");
    }
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "tcp:host=127.0.0.1,port=1");
    EXPECT_EQ(outcome_text(PortalFileChooser::open_file(FileChooserOptions(), cancel)),
              "invalid file portal request: only a single Unix session bus address is supported");
}

}  // namespace
}  // namespace orrin::plugin
