/*
 * Exercises the parts of the portal code that need no bus: the bus address and file URI checks,
 * and the option types behind a file chooser request. Tables pair an input with its accepted
 * result or the exact text of its refusal, so changing a message breaks a row.
 * FileTypeFilter::create normalises the extensions first; FileChooserOptions then collects the
 * filters, and portal_filter_patterns turns them into glob patterns.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/plugin/portal/checks.hpp"
#include "orrin/plugin/portal/options.hpp"

namespace orrin::plugin {
namespace {

using namespace std::string_literals;

// Success becomes an empty string, so accepted and refused rows share one EXPECT_EQ; the expected
// refusals all have text.
std::string text_of(const Status<PortalError>& status) { return status ? "" : status.error().message(); }

TEST(SessionBusAddress, OnlyOneUnixAddressWithItsEndpointIsAccepted) {
    struct Case {
        std::string_view address;
        std::string_view detail;  // empty: accepted
    };
    // The row with the zero byte gives its length, 14, by hand: a view of the bare literal would
    // end at the zero and hold only unix:path=/a. A guid may stand before or after the endpoint,
    // but a second endpoint or a second guid is refused.
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", ""},
        {"unix:abstract=/tmp/dbus-x,guid=0123", ""},
        {"unix:guid=0123,path=/run/bus", ""},
        {"unix:path=/run/user/1000/bus;unix:path=/tmp/other", "only a single Unix session bus address is supported"},
        {"tcp:host=127.0.0.1,port=4000", "only a single Unix session bus address is supported"},
        {std::string_view("unix:path=/a\0b", 14), "only a single Unix session bus address is supported"},
        {"unix:tmpdir=/tmp", "unsupported Unix bus address field"},
        {"unix:path=/a,abstract=/b", "unsupported Unix bus address field"},
        {"unix:path=/a,path=/b", "unsupported Unix bus address field"},
        {"unix:path=/a,guid=1,guid=2", "unsupported Unix bus address field"},
        {"unix:", "invalid Unix bus address"},
        {"unix:path", "invalid Unix bus address"},
        {"unix:path=/a,", "invalid Unix bus address"},
        {"unix:path=", "empty Unix bus address field"},
        {"unix:guid=0123", "Unix bus address has no endpoint"},
    };
    for (const Case& c : cases) {
        const std::string expected = c.detail.empty() ? "" : "invalid file portal request: " + std::string(c.detail);
        EXPECT_EQ(text_of(check_session_bus_address(c.address)), expected) << c.address;
    }
}

TEST(FileUri, LocalAbsoluteFilePathsOnly) {
    struct Case {
        std::string_view uri;
        std::optional<std::string_view> path;  // or the detail of the refusal
        std::string_view detail;
    };
    // Scheme and host match in either case. The escapes %C3%A9 decode to two bytes, yet the same
    // bytes written raw are refused, as is a bare space. %00 is a well-formed escape, so that row
    // fails as a path and not as a URI.
    const Case cases[] = {
        {"file:///x/a%20b.bnpreset", "/x/a b.bnpreset", ""},
        {"file://localhost/x/y", "/x/y", ""},
        {"FILE://LocalHost/x/%C3%A9", "/x/\xC3\xA9", ""},
        {"file:/x/y", "/x/y", ""},
        {"file:///x/y?z=1", std::nullopt, "file URI contains query or fragment"},
        {"file:///x/y#top", std::nullopt, "file URI contains query or fragment"},
        {"https://example.org/x", std::nullopt, "expected a local file URI"},
        {"file://other/x", std::nullopt, "expected a local file URI"},
        {"file://user@localhost/x", std::nullopt, "expected a local file URI"},
        {"file:relative/x", std::nullopt, "invalid local file path"},
        {"file://", std::nullopt, "invalid local file path"},
        {"file:///x/a%00b", std::nullopt, "invalid local file path"},
        {"/x/a", std::nullopt, "invalid URI"},
        {"file:///x/a b", std::nullopt, "invalid URI"},
        {"file:///x/%2", std::nullopt, "invalid URI"},
        {"file:///x/%zz", std::nullopt, "invalid URI"},
        {"1file:///x", std::nullopt, "invalid URI"},
        {"file:///x/\xC3\xA9", std::nullopt, "invalid URI"},
    };
    for (const Case& c : cases) {
        const auto got = file_uri_to_path(c.uri);
        // ASSERT leaves the test at once on the wrong outcome, so the value or error read after it
        // is there.
        if (c.path) {
            ASSERT_TRUE(got.has_value()) << c.uri << ": " << got.error().message();
            EXPECT_EQ(*got, *c.path);
        } else {
            ASSERT_FALSE(got.has_value()) << c.uri << " gave " << *got;
            EXPECT_EQ(got.error().message(), "invalid file portal response: " + std::string(c.detail)) << c.uri;
        }
    }
}

TEST(FileTypeFilter, ExtensionsAreNormalisedSortedAndChecked) {
    // Spaces and leading dots go and letters are lowered: " .WAV" and "wav" both become wav and
    // merge, and "..ogg" becomes ogg. Sorting then puts flac first.
    const auto filter = FileTypeFilter::create("  Sounds ", {" .WAV", "wav", "Flac ", "..ogg"});
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->label(), "Sounds");
    EXPECT_EQ(filter->extensions(), (std::vector<std::string>{"flac", "ogg", "wav"}));

    struct Refusal {
        std::string_view label;
        std::vector<std::string_view> extensions;
        std::string_view text;
    };
    // One bad extension refuses the whole filter. The message quotes it as given, not as
    // normalised: " . " keeps its spaces, hence the two after the colon.
    const Refusal refusals[] = {
        {" \t", {"wav"}, "a file type filter needs a visible label"},
        {"Sounds", {}, "a file type filter needs at least one extension"},
        {"Sounds", {"wav", "*.x"}, "invalid file extension: *.x"},
        {"Sounds", {" . "}, "invalid file extension:  . "},
        {"Sounds", {"a b"}, "invalid file extension: a b"},
        {"Sounds", {"w\xC3\xA4v"}, "invalid file extension: w\xC3\xA4v"},
    };
    for (const Refusal& r : refusals) {
        const auto got = FileTypeFilter::create(r.label, r.extensions);
        ASSERT_FALSE(got.has_value()) << r.text;
        EXPECT_EQ(got.error().message(), r.text);
    }
}

TEST(FileChooserOptions, PatternsKeepTheFilterOrderAndEndWithAllFiles) {
    FileChooserOptions options;
    EXPECT_EQ(options.title_or_default(), "Open file");
    options.set_title("  Import sound ");
    options.set_title("   ");  // sets nothing
    EXPECT_EQ(options.title_or_default(), "Import sound");
    // With neither a filter nor an all-files label set, there is no catch-all pattern.
    EXPECT_TRUE(portal_filter_patterns(options).empty());

    options.add_filter(*FileTypeFilter::create("Sounds", {" .WAV", "wav", "Flac "}));
    // Added after Sounds, against alphabetical order, so the list below shows that filters keep
    // the order of adding while extensions inside one are sorted.
    options.add_filter(*FileTypeFilter::create("Patches", {"bnpatch"}));
    options.set_all_files_label("All files");
    EXPECT_EQ(portal_filter_patterns(options), (std::vector<PortalFilterPatterns>{
                                                   {"Sounds", {"*.flac", "*.wav"}},
                                                   {"Patches", {"*.bnpatch"}},
                                                   {"All files", {"*"}},
                                               }));
}

}  // namespace
}  // namespace orrin::plugin
