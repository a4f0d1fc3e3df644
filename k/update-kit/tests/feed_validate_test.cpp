/*
 * Checks how a feed reply is judged: which replies count as no update, which as an available one,
 * and which are refused as inconsistent. Most cases start from an accepted Reply, change a detail,
 * serialise it with write_reply and pass the text through run, so reading and validation are
 * exercised together. outcome then folds the resulting variant into a Want that can be compared.
 * Cases that a Reply can't express, such as repeated keys or the array form, edit or spell out the
 * JSON text instead. The last test covers the address the feed is requested from.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orrin/update/release/feed.hpp"

namespace orrin::update {
namespace {

// Sixty-four lower-case hex digits, the form the validator accepts. The table breaks the case and
// the length in separate rows.
constexpr std::string_view kSha = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

UpdateEndpoints endpoints() {
    UpdateEndpoints e;
    // This must stay the host used in the URL of good_download, or the accepted baseline would be
    // refused.
    e.download_host = "dl.test";
    return e;
}

Download good_download() {
    // The version appears three times, in its own field, in the file name and in the URL. An edit
    // that is meant to stay consistent has to change all three.
    return {"0.2.0",
            "orrin-vale-0.2.0-linux-x64.AppImage",
            5,
            std::string(kSha),
            "https://dl.test/downloads/orrin-vale/orrin-vale-0.2.0-linux-x64.AppImage",
            "linux-x64",
            "x86_64",
            "appimage"};
}

// The two baselines differ in more than the version: an update comes with the flag set and a
// download, while its absence comes with neither.
Reply newer() { return {"orrin-vale", "0.1.7", "0.2.0", "stable", true, good_download()}; }
Reply same() { return {"orrin-vale", "0.1.7", "0.1.7", "stable", false, std::nullopt}; }

enum class Want { None, Available, Inconsistent };

ReleaseCheck run(std::string_view body, ReleasePlatform platform = ReleasePlatform::LinuxX64,
                 std::string_view current = "0.1.7") {
    return validate_release("orrin-vale", current, platform, std::span(body.data(), body.size()), endpoints());
}

Want outcome(const ReleaseCheck& check) {
    if (std::holds_alternative<NoUpdate>(check)) return Want::None;
    if (std::holds_alternative<Available>(check)) return Want::Available;
    // A refusal is expected to carry this one text whatever its cause. If the check holds none of
    // the three alternatives tested here, std::get throws.
    EXPECT_EQ(std::get<Failed>(check).error.message(), text::kInconsistent);
    return Want::Inconsistent;
}

struct Case {
    const char* name;
    std::function<Reply()> reply;
    Want want;
};

TEST(ValidateRelease, EdgeTable) {
    // The Reply is taken by value, so an edit works on a copy and no row can affect another.
    const auto with = [](Reply r, const std::function<void(Reply&)>& edit) {
        edit(r);
        return r;
    };
    const Case cases[] = {
        {"equal, no claim", same, Want::None},
        {"equal with updateAvailable", [&] { return with(same(), [](Reply& r) { r.update_available = true; }); },
         Want::Inconsistent},
        {"newer and valid", newer, Want::Available},
        {"newer, no claim",
         [&] { return with(newer(), [](Reply& r) { r.update_available = false, r.download.reset(); }); }, Want::None},
        {"newer, download null", [&] { return with(newer(), [](Reply& r) { r.download.reset(); }); },
         Want::Inconsistent},
        {"newer, updateAvailable false with download",
         [&] { return with(newer(), [](Reply& r) { r.update_available = false; }); }, Want::Inconsistent},
        {"lower with download",
         [&] {
             return with(newer(), [](Reply& r) {
                 // Version, file name and URL are lowered together, so the record agrees with
                 // itself and the row turns on 0.1.6 being below the running 0.1.7.
                 r.latest_version = r.download->version = "0.1.6";
                 r.download->file_name = "orrin-vale-0.1.6-linux-x64.AppImage";
                 r.download->url = "https://dl.test/downloads/orrin-vale/orrin-vale-0.1.6-linux-x64.AppImage";
             });
         },
         Want::Inconsistent},
        {"pre-release latest",
         [&] { return with(newer(), [](Reply& r) { r.latest_version = r.download->version = "0.2.0-rc.1"; }); },
         Want::Inconsistent},
        {"build latest",
         [&] { return with(newer(), [](Reply& r) { r.latest_version = r.download->version = "0.2.0+5"; }); },
         Want::Inconsistent},
        {"channel", [&] { return with(newer(), [](Reply& r) { r.channel = "beta"; }); }, Want::Inconsistent},
        {"currentVersion", [&] { return with(newer(), [](Reply& r) { r.current_version = "0.1.6"; }); },
         Want::Inconsistent},
        {"product case", [&] { return with(newer(), [](Reply& r) { r.product = "Orrin-Vale"; }); }, Want::Inconsistent},
        {"sha256 upper case",
         [&] {
             return with(newer(), [](Reply& r) {
                 // Digits pass through toupper unchanged; the letters a to f are what make the
                 // hash differ from the accepted form.
                 for (char& c : r.download->sha256) c = static_cast<char>(std::toupper(c));
             });
         },
         Want::Inconsistent},
        {"sha256 of 63", [&] { return with(newer(), [](Reply& r) { r.download->sha256.pop_back(); }); },
         Want::Inconsistent},
        {"size 0", [&] { return with(newer(), [](Reply& r) { r.download->size = 0; }); }, Want::Inconsistent},
        {"size 2^32", [&] { return with(newer(), [](Reply& r) { r.download->size = 4'294'967'296; }); },
         Want::Available},
        {"size 2^32+1", [&] { return with(newer(), [](Reply& r) { r.download->size = 4'294'967'297; }); },
         Want::Inconsistent},
        {"repairs url",
         [&] {
             return with(newer(), [](Reply& r) {
                 // The repairs form puts the version and the hash in the path as folders of their
                 // own, ahead of the same file name.
                 r.download->url = "https://dl.test/repairs/orrin-vale/0.2.0/" + std::string(kSha) +
                                   "/orrin-vale-0.2.0-linux-x64.AppImage";
             });
         },
         Want::Available},
        {"wrong file name",
         [&] { return with(newer(), [](Reply& r) { r.download->file_name = "orrin-vale-0.2.0.AppImage"; }); },
         Want::Inconsistent},
        {"other host",
         [&] {
             return with(newer(), [](Reply& r) {
                 // The path is the accepted one, so the host alone decides this row.
                 r.download->url = "https://evil.test/downloads/orrin-vale/orrin-vale-0.2.0-linux-x64.AppImage";
             });
         },
         Want::Inconsistent},
        {"kind", [&] { return with(newer(), [](Reply& r) { r.download->kind = "dmg"; }); }, Want::Inconsistent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(run(write_reply(c.reply()))), c.want) << c.name;
    }
    const auto available = run(write_reply(newer()));
    ASSERT_TRUE(std::holds_alternative<Available>(available));
    // The whole record is compared, which shows that validation hands the download on with its
    // fields unaltered.
    EXPECT_EQ(std::get<Available>(available).download, good_download());
}

TEST(ValidateRelease, RepairsAddressOnlyForLinux) {
    Reply r = newer();
    r.download->file_name = "orrin-vale-0.2.0-windows-x64-setup.exe";
    r.download->platform = "windows-x64";
    r.download->kind = "nsis";
    // The URL is built from the file name, so the name has to be assigned first. The architecture
    // stays x86_64, which Windows x64 shares with the baseline.
    r.download->url = "https://dl.test/downloads/orrin-vale/" + r.download->file_name;
    EXPECT_EQ(outcome(run(write_reply(r), ReleasePlatform::WindowsX64)), Want::Available);
    // The table accepts this same form of address for Linux, so the platform is what turns it down
    // here.
    r.download->url = "https://dl.test/repairs/orrin-vale/0.2.0/" + std::string(kSha) + "/" + r.download->file_name;
    EXPECT_EQ(outcome(run(write_reply(r), ReleasePlatform::WindowsX64)), Want::Inconsistent);
}

TEST(ValidateRelease, ReadingRules) {
    const std::string good = write_reply(newer());
    // An unknown key anywhere is ignored.
    std::string unknown = good;
    // Position 1 is just behind the opening brace, and the trailing comma makes the insertion a
    // complete first member.
    unknown.insert(1, R"("extra":{"x":[1,2]},)");
    // With its quotes, the search text can't match inside "currentVersion" or "latestVersion", so
    // the insertion lands in the download record.
    unknown.insert(unknown.find("\"version\""), R"("mirror":null,)");
    EXPECT_EQ(outcome(run(unknown)), Want::Available);
    // A repeated key, outside or inside the download record, is refused.
    std::string repeated = good;
    // The repeated value equals the original one, so it is the repetition that is refused and not
    // a conflict between values. The size inserted further down repeats its value of 5 in the same
    // way.
    repeated.insert(1, R"("channel":"stable",)");
    EXPECT_EQ(outcome(run(repeated)), Want::Inconsistent);
    std::string inner = good;
    inner.insert(inner.find("\"version\""), R"("size":5,)");
    EXPECT_EQ(outcome(run(inner)), Want::Inconsistent);
    // The array form, in table order.
    const std::string array =
        R"(["orrin-vale","0.1.7","0.2.0","stable",true,["0.2.0","orrin-vale-0.2.0-linux-x64.AppImage",5,")" +
        std::string(kSha) +
        R"(","https://dl.test/downloads/orrin-vale/orrin-vale-0.2.0-linux-x64.AppImage","linux-x64","x86_64","appimage"]])";
    EXPECT_EQ(outcome(run(array)), Want::Available);
    // Five elements are enough when there is no update: the missing sixth reads as no download.
    EXPECT_EQ(outcome(run(R"(["orrin-vale","0.1.7","0.1.7","stable",false])")), Want::None);
    // Exactly one JSON value, and no garbage.
    EXPECT_EQ(outcome(run("  " + good + "\n")), Want::Available);
    // Two valid objects in a row are still refused, because only whitespace may follow the first
    // value.
    EXPECT_EQ(outcome(run(good + good)), Want::Inconsistent);
    // Text that isn't JSON and JSON of the wrong shape end in the same result. "\xff" is a byte
    // that can't occur in valid UTF-8.
    for (const char* bad : {"", "null", "[]", "{}", "\xff", R"({"product":1})"}) {
        EXPECT_EQ(outcome(run(bad)), Want::Inconsistent) << bad;
    }
    // A current version the caller sent that is no version at all.
    EXPECT_EQ(outcome(run(good, ReleasePlatform::LinuxX64, "0.1")), Want::Inconsistent);
}

TEST(ReleaseFeedUrl, FormEncodesTheQueryInOrder) {
    UpdateEndpoints e;
    e.feed_host = "feed.test";
    // A literal plus becomes %2B because a bare plus stands for a space in form encoding, as the
    // last part of the version shows. The universal build sends macos-universal as its platform
    // but plain universal as its architecture.
    EXPECT_EQ(release_feed_url("orrin-vale", "0.1.7+build 1", ReleasePlatform::MacosUniversal, e),
              "https://feed.test/api/products/orrin-vale/updates/latest?currentVersion=0.1.7%2Bbuild+1"
              "&platform=macos-universal&arch=universal&channel=stable");
}

}  // namespace
}  // namespace orrin::update
