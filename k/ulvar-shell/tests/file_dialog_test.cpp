// The portal file dialogs against a FileChooser mocked with python3-dbusmock
// on a private session bus.
#include "orrin/ulvar/shell/file_dialog.hpp"
#include "orrin/testing/build_path.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "orrin/testing/child_process.hpp"
#include "orrin/testing/mock_file_chooser.hpp"
#include "orrin/testing/private_bus.hpp"

namespace shell = orrin::ulvar::shell;
using namespace std::chrono_literals;

namespace {

const shell::FileDialogFilter kSoundFilter{"Brenik sound", {"bnpreset", "bnpatch", "json"}};

// Runs each test on its own bus with a scripted file chooser. The script fixes the answer in
// advance, the dialog call returns it, and last_request shows what the portal was asked, so both
// directions can be checked.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = orrin::testing::PrivateBus::missing()) GTEST_SKIP() << *why;
        ASSERT_EQ(private_bus_.start(), "");
        bus_ = private_bus_.connection();
    }

    // `parameters` is the template's JSON object.
    void start_portal(const std::string& parameters) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", private_bus_.address().c_str(), 1);
        // start returns an empty string on success and otherwise the reason, which the failed
        // comparison then prints.
        ASSERT_EQ(portal_.start(bus_, orrin::testing::build_path(ORRIN_SHELL_TEST_DATA "/file_chooser_template.py"),
                                parameters),
                  "");
    }

    // What the portal was last asked, one "key=value" line per option.
    std::string last_request() { return orrin::testing::MockFileChooser::last_request(bus_); }

    // An answer has two layers: an error if no dialog could be held, and inside a success an empty
    // optional if no path was chosen. An error also comes back as nullopt, but it records a
    // failure first, so a test expecting nullopt cannot pass because of one.
    static std::optional<std::string> chosen(const shell::FileDialogAnswer& answer) {
        // error() may be called only when there is no value, hence the check inside the message.
        EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error().message());
        return answer ? *answer : std::nullopt;
    }

    orrin::testing::PrivateBus private_bus_;
    orrin::testing::MockFileChooser portal_;
    DBusConnection* bus_ = nullptr;
};

}  // namespace

TEST_F(FileDialogTest, OpenSendsTheFiltersAndReturnsTheDecodedPath) {
    start_portal(R"({"uris": ["file:///home/u/a%20b.bnpreset"]})");
    shell::PortalFileDialogs dialogs;
    // %20 in the URI has to come back as a space, since callers get a file path and not a URI.
    EXPECT_EQ(chosen(dialogs.open_file({"Open sound", {kSoundFilter}, false})), "/home/u/a b.bnpreset");
    const std::string asked = last_request();
    // The newlines tie the two together: the title must be the line directly after the method.
    EXPECT_NE(asked.find("method=OpenFile\ntitle=Open sound\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("filter=Brenik sound:*.bnpreset,*.bnpatch,*.json"), std::string::npos) << asked;
    EXPECT_NE(asked.find("handle_token=orrin_vale_dialog"), std::string::npos) << asked;
    // The option is left out for files, not sent as 0; the folder request below has to send
    // directory=1.
    EXPECT_EQ(asked.find("directory="), std::string::npos) << asked;

    // The same object serves a second dialog, so state left from the first must not disturb it.
    // The script answers with the same URI again.
    EXPECT_EQ(chosen(dialogs.open_file({"Choose sound library folder", {}, true})), "/home/u/a b.bnpreset");
    EXPECT_NE(last_request().find("directory=1"), std::string::npos) << last_request();
}

TEST_F(FileDialogTest, SaveSendsTheProposedName) {
    // A file URI may name localhost as its host, which still means this machine, so the path is
    // what follows it.
    start_portal(R"({"uris": ["file://localhost/tmp/sound.bnpatch"]})");
    shell::PortalFileDialogs dialogs;
    EXPECT_EQ(chosen(dialogs.save_file({"Save sound", {kSoundFilter}, "sound.bnpatch"})), "/tmp/sound.bnpatch");
    const std::string asked = last_request();
    EXPECT_NE(asked.find("method=SaveFile\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("current_name=sound.bnpatch"), std::string::npos) << asked;
}

// Answers that name no single local file count as a cancelled dialog.
TEST_F(FileDialogTest, AnswersNamingNoLocalFileGiveNoPath) {
    // In order: a scheme other than file, a cancelled dialog that lists a URI all the same, a path
    // that is not absolute, a percent sign without two hex digits, no URI, and two URIs where one
    // was asked for.
    const char* const scripts[] = {
        R"({"uris": ["http://example.org/a.bnpreset"]})",
        R"({"response": 1, "uris": ["file:///tmp/a.bnpreset"]})",
        R"({"uris": ["file:relative/a.bnpreset"]})",
        R"({"uris": ["file:///tmp/a%zz.bnpreset"]})",
        R"({"uris": []})",
        R"({"uris": ["file:///tmp/a", "file:///tmp/b"]})",
    };
    for (const char* script : scripts) {
        // The mock of the previous round has to go before the next one starts, since both use the
        // same bus name. A fresh PortalFileDialogs in each round keeps one script's outcome from
        // touching the next.
        portal_.end();
        start_portal(script);
        shell::PortalFileDialogs dialogs;
        EXPECT_EQ(chosen(dialogs.open_file({"Open sound", {kSoundFilter}, false})), std::nullopt) << script;
    }
}

TEST_F(FileDialogTest, NoBusOrNoPortalIsUnavailable) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With the variable unset the default constructor has no bus to connect to. This has to be an
    // error, unlike a cancelled dialog, so that the user can be told.
    const auto no_bus = shell::PortalFileDialogs().open_file({"Open sound", {kSoundFilter}, false});
    ASSERT_FALSE(no_bus.has_value());
    EXPECT_TRUE(no_bus.error().message().starts_with("File dialog unavailable: ")) << no_bus.error().message();

    // Here the bus answers but no portal owns the name; the address is passed in because the
    // variable is still unset.
    const auto no_portal = shell::PortalFileDialogs(private_bus_.address()).save_file({"Save", {}, "x.wav"});
    ASSERT_FALSE(no_portal.has_value());
    EXPECT_TRUE(no_portal.error().message().starts_with("File dialog unavailable: ")) << no_portal.error().message();
    // The message is for the user, and the cause has to be kept in the detail.
    EXPECT_GT(no_portal.error().detail().size(), 0u);
}

// A Response from this test's own connection on the portal's request path
// arrives first, and is not the portal's answer.
TEST_F(FileDialogTest, ResponseFromAnotherSenderIsIgnoredConcurrent) {
    // The real answer is held back for 600 ms and the other one goes out after about 200 ms, which
    // leaves roughly 400 ms in which a dialog that took the first Response would return the wrong
    // path.
    start_portal(R"({"uris": ["file:///tmp/real.bnpreset"], "delay_ms": 600})");
    // open_file blocks until it has an answer, so the signal needs a thread of its own. That
    // thread is the sole user of bus_ until the join.
    std::thread intruder([this] {
        std::this_thread::sleep_for(200ms);
        // The path ends in the handle token the dialog sends, so the signal matches the awaited
        // request in all but its sender.
        DBusMessage* m = dbus_message_new_signal("/org/freedesktop/portal/desktop/request/mock/orrin_vale_dialog",
                                                 "org.freedesktop.portal.Request", "Response");
        DBusMessageIter it, dict, entry, variant, uris;
        dbus_message_iter_init_append(m, &it);
        // Response code 0 means success, so the content gives no reason to turn it down.
        const dbus_uint32_t ok = 0;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &ok);
        // The results are a dictionary from strings to variants, here with the one entry uris, an
        // array of strings. Containers are closed in the reverse order of opening, innermost
        // first, or the message would be malformed.
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        const char* uri = "file:///tmp/planted.bnpreset";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
        dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
        dbus_message_iter_close_container(&variant, &uris);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&it, &dict);
        dbus_connection_send(bus_, m, nullptr);
        dbus_connection_flush(bus_);
        dbus_message_unref(m);
    });
    shell::PortalFileDialogs dialogs;
    const auto answer = dialogs.open_file({"Open sound", {kSoundFilter}, false});
    // Joined before the check, as destroying a thread that is still joinable ends the process.
    intruder.join();
    EXPECT_EQ(chosen(answer), "/tmp/real.bnpreset");
}
