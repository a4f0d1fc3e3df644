// The sound import's file request against the desktop portal mocked by
// python3-dbusmock on a private session bus: the FileChooser answers through
// a Request object of its own.
#include "orrin/plugin/bridge/import_request.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "private_portal_fixture.hpp"

namespace orrin::plugin {
namespace {

class ImportRequest : public portal_fixture::PrivatePortalTest {
protected:
    static std::string outcome(const Result<ChosenFile, std::string>& got) {
        if (!got) return "error " + got.error();
        return *got ? "path " + **got : "none";
    }
};

TEST_F(ImportRequest, AsksWithItsTitleAndOneFilterAndReportsTheAnswer) {
    struct Case {
        const char* parameters;
        std::string outcome;
    };
    const Case cases[] = {
        {R"({"uris": ["file:///home/u/a%20b.bnpreset"]})", "path /home/u/a b.bnpreset"},
        {R"({"response": 1, "uris": ["file:///home/u/a.bnpatch"]})", "none"},
        // The reply is outside input: no path unless it names exactly one local file.
        {R"({"no_uris": true})", "error invalid file portal response: missing file URI array"},
        {R"({"uris": []})", "error invalid file portal response: expected exactly one file"},
        {R"({"uris": ["file:///a.bnpatch", "file:///b.bnpatch"]})",
         "error invalid file portal response: expected exactly one file"},
        {R"({"uris": ["https://example.org/a.bnpatch"]})",
         "error invalid file portal response: expected a local file URI"},
        {R"({"uris": ["file:///tmp/a%zz.bnpatch"]})", "error invalid file portal response: invalid URI"},
        {R"({"response": 2})", "error file portal rejected the request (status 2)"},
    };
    for (const Case& c : cases) {
        start_portal(c.parameters);
        std::atomic<bool> cancel{false};
        EXPECT_EQ(outcome(import_sound_request(cancel)), c.outcome) << c.parameters;

        const std::string asked = last_request();
        EXPECT_TRUE(asked.starts_with("method=OpenFile\ntitle=Import sound\n")) << asked;
        // Exactly one filter, its patterns sorted.
        const std::string filter = "\nfilter=Orrin Vale sounds:*.bnpatch,*.bnpreset\n";
        const auto at = asked.find(filter);
        EXPECT_NE(at, std::string::npos) << asked;
        EXPECT_EQ(asked.find("filter=", at + filter.size()), std::string::npos) << asked;
        EXPECT_EQ(asked.find("filter="), at + 1) << asked;
    }
}

TEST_F(ImportRequest, WithoutASessionBusTheChoosersErrorIsTheOutcome) {
    std::atomic<bool> cancel{false};
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(outcome(import_sound_request(cancel)),
              "error invalid file portal request: an explicit Unix session bus address is required");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orrin/bus", 1);
    const std::string unavailable = outcome(import_sound_request(cancel));
    EXPECT_TRUE(unavailable.starts_with("error file portal unavailable: ")) << unavailable;
    // A bus without a portal.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    const std::string no_portal = outcome(import_sound_request(cancel));
    EXPECT_TRUE(no_portal.starts_with("error file portal unavailable: ")) << no_portal;
    // A cancel before the request asks nothing and is no error.
    cancel = true;
    EXPECT_EQ(outcome(import_sound_request(cancel)), "none");
}

}  // namespace
}  // namespace orrin::plugin
