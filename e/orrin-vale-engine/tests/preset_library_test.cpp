/*
 * Drives the preset library through real folders and files. Each fixture test gets a fresh
 * temporary folder, calls the library's operations and compares listings, error texts and the
 * bytes on disk. An operation on a preset takes the identity and digest from an earlier listing,
 * so the tests look an entry up again once a change has made either one stale. Forked children
 * cover what one process can't show: the lock seen from another process, a write cut short by a
 * size limit, and writers killed part way. The handle test at the end works on plain values
 * without files.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "orrin/base/files/temporary.hpp"
#include "orrin/infra/preset_store/library.hpp"
#include "orrin/testing/killed_writes.hpp"
#include "sound_fixtures.hpp"

namespace orrin::infra {
namespace {

namespace fs = std::filesystem;
using Kind = StoreError::Kind;

// The tests compare whole messages with these three strings, so rewording one in the library
// breaks the tests until it is changed here too.
const std::string kBusy = "The library is busy in another process; retry when it finishes";
const std::string kChanged = "Preset changed on disk; refresh the library before continuing";
const std::string kNotRegular = "Preset must be a regular file within 128 MiB";

// The sound is built once and shared, so two documents differ in their metadata alone. The
// killed-writer test relies on this: it encodes the same titles beforehand to know every content a
// preset file may have.
PresetDocument document(const std::string& title, std::vector<std::string> tags = {}) {
    static const sound_design::SoundDocument sound = sound_design::testing::sound(sound_design::testing::small_patch());
    Metadata metadata{title, "", std::move(tags), false};
    return PresetDocument::create(std::move(metadata), sound).value();
}

Metadata titled(std::string title) { return Metadata{std::move(title), "", {}, false}; }

std::string bytes_of(const PresetDocument& d) { return sound_design::encode_preset(d).value(); }

// A file that can't be opened reads as an empty string, so a comparison with expected bytes fails
// instead of throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it closes at the end of the statement, so the bytes are in the file
// before the next call reads it.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Success gets a text of its own, so comparing with an expected message fails readably when an
// operation wrongly succeeds.
std::string error_text(const auto& result) { return result ? std::string("(success)") : result.error().message(); }

// Runs `body` in a forked child and gives back its exit status.
int in_child(const auto& body) {
    // The child leaves through _exit, so it runs neither the fixture's teardown, which would
    // delete the parent's folder, nor the rest of the tests. An EXPECT failing in the child would
    // not reach the parent; the body has to report through its return value, 0 for success.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit status lies in 0 to 255, so -1 can only mean that the child did not end by itself,
    // for example because a signal killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test its own root folder, with the library one level below it, so that files outside
// the library have a place that is also cleaned up.
class PresetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer,
        // and the string holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "preset-library-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Only the path is set. The library folder must not exist yet, because creating it is part
        // of what the tests check.
        library_ = (root_ / "presets").string();
    }
    // remove_all deletes symbolic links themselves and does not follow them, so the links some
    // tests plant can't lead it elsewhere.
    void TearDown() override { fs::remove_all(root_); }

    // The names in the folder (or its trash), sorted.
    std::vector<std::string> names(bool trash = false) const {
        // A missing folder gives an empty list, which covers a trash not made yet. Hidden names
        // are included, so the lock file and .trash count too. Directory order is unspecified,
        // hence the sort; '.' sorts before letters, which puts the lock file ahead of a preset.
        std::vector<std::string> out;
        const fs::path folder = trash ? fs::path(library_) / ".trash" : fs::path(library_);
        if (!fs::exists(folder)) return out;
        for (const auto& item : fs::directory_iterator(folder)) out.push_back(item.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Uses EXPECT because the ASSERT macros return without a value and so can't stand in a
    // function that returns one.
    LibraryChange capture(const std::string& title) {
        auto change = PresetLibrary::capture(library_, document(title));
        EXPECT_TRUE(change) << error_text(change);
        return std::move(change).value();
    }

    fs::path root_;
    std::string library_;
};

// Opening is read-only for a folder that does not exist: it gives an empty listing under the path
// as it was passed. Only a capture makes the folder.
TEST_F(PresetLibraryTest, OpenOfAMissingFolderCreatesNothingAndCaptureCreatesTheLibrary) {
    const auto empty = PresetLibrary::open(library_);
    ASSERT_TRUE(empty) << error_text(empty);
    EXPECT_EQ(empty->folder, library_);
    EXPECT_TRUE(empty->entries.empty());
    EXPECT_FALSE(fs::exists(library_));

    // The mask belongs to the whole process, so it is put back straight after the capture and
    // before any ASSERT that could leave the test early.
    const mode_t mask = ::umask(027);
    const auto change = PresetLibrary::capture(library_, document("Pad"));
    ::umask(mask);
    ASSERT_TRUE(change) << error_text(change);
    const std::string name = change->identity.file_name;
    EXPECT_TRUE(std::regex_match(name, std::regex("preset-[A-Za-z0-9]{6}\\.bnpreset"))) << name;
    EXPECT_FALSE(change->identity.in_trash);
    // The lock file and the preset, and no temporary file behind.
    EXPECT_EQ(names(), (std::vector<std::string>{".brenik-preset-library.lock", name}));
    struct stat status {};
    ASSERT_EQ(::stat((fs::path(library_) / name).c_str(), &status), 0);
    // 027 clears only group and other bits, so 0600 & ~027 is still 0600: the preset is readable
    // and writable by its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600 & ~027);

    ASSERT_EQ(change->listing.entries.size(), 1u);
    const PresetEntry& entry = change->listing.entries[0];
    EXPECT_EQ(entry.identity, change->identity);
    EXPECT_EQ(entry.metadata.title, "Pad");
    EXPECT_FALSE(entry.has_variation_recipe);
    // The listing's identity and digest together open the preset. Encoding the loaded document
    // again must give the file's exact bytes, so decoding loses nothing.
    const auto loaded = PresetLibrary::load_preset(library_, entry.identity, entry.digest, std::nullopt);
    ASSERT_TRUE(loaded) << error_text(loaded);
    EXPECT_EQ(bytes_of(*loaded), read_file(fs::path(library_) / name));

    // Through a link the listing shows the resolved folder.
    fs::create_directory_symlink(library_, root_ / "link");
    const auto linked = PresetLibrary::open((root_ / "link").string());
    ASSERT_TRUE(linked) << error_text(linked);
    // The expected path goes through canonical as well, since the temporary folder may itself lie
    // behind a link.
    EXPECT_EQ(linked->folder, fs::canonical(library_).string());
    EXPECT_EQ(linked->entries.size(), 1u);
    // A regular file is no library.
    write_file(root_ / "file", "x");
    EXPECT_EQ(error_text(PresetLibrary::open((root_ / "file").string())), "Choose a library folder");
}

TEST_F(PresetLibraryTest, ASecondOperationInThisOrAChildProcessIsBusyAtOnce) {
    const LibraryChange change = capture("Pad");
    const PresetEntry entry = change.listing.entries[0];
    // Holds the library lock for as long as this value lives. The calls below come from the same
    // process, where an ordinary POSIX record lock would not conflict with itself, so the lock has
    // to work per open file or in some equal way.
    auto held = open_locked_library(library_, false);
    ASSERT_TRUE(held) << error_text(held);

    EXPECT_EQ(error_text(PresetLibrary::open(library_)), kBusy);
    EXPECT_EQ(error_text(PresetLibrary::capture(library_, document("Other"))), kBusy);
    EXPECT_EQ(error_text(PresetLibrary::trash_or_restore(library_, entry.identity, entry.digest)), kBusy);
    // The child inherits the open lock file, yet its own attempt must be refused too. The
    // one-second bound tells a refusal from a wait, and the child's exit closes only its copy, so
    // the parent still holds the lock.
    const int child = in_child([&] {
        const auto start = std::chrono::steady_clock::now();
        const bool busy =
            error_text(PresetLibrary::load_preset(library_, entry.identity, entry.digest, std::nullopt)) == kBusy;
        return busy && std::chrono::steady_clock::now() - start < std::chrono::seconds(1) ? 0 : 1;
    });
    EXPECT_EQ(child, 0);

    held = fail(StoreError::of(Kind::Busy));  // closing the file gives the lock back
    EXPECT_TRUE(PresetLibrary::open(library_));
    // The refused capture and trash calls left nothing: no second preset, no .trash and no
    // temporary file.
    EXPECT_EQ(names(), (std::vector<std::string>{".brenik-preset-library.lock", entry.identity.file_name}));
}

TEST_F(PresetLibraryTest, AFileEditedByHandIsRefusedAndLeftAsEdited) {
    const PresetEntry entry = capture("Pad").listing.entries[0];
    const fs::path path = fs::path(library_) / entry.identity.file_name;
    std::string edited = read_file(path);
    // Turns the first "Pad" into "Bad". The length stays the same, so a check of the file size
    // alone would miss the edit; the content has to be compared with the digest.
    edited[edited.find("Pad")] = 'B';
    write_file(path, edited);

    // The destination does not exist beforehand, so its absence at the end shows that the export
    // was refused before it created anything.
    const std::string destination = (root_ / "exported.bnpreset").string();
    EXPECT_EQ(error_text(PresetLibrary::load_preset(library_, entry.identity, entry.digest, std::nullopt)), kChanged);
    EXPECT_EQ(
        error_text(PresetLibrary::export_preset(library_, entry.identity, entry.digest, destination, std::nullopt)),
        kChanged);
    EXPECT_EQ(
        error_text(PresetLibrary::save_metadata(library_, entry.identity, entry.digest, titled("New"), std::nullopt)),
        kChanged);
    EXPECT_EQ(error_text(PresetLibrary::trash_or_restore(library_, entry.identity, entry.digest)), kChanged);
    EXPECT_EQ(read_file(path), edited);
    EXPECT_FALSE(fs::exists(destination));
    // The refusal has to come before the trash folder is made, or a failed move would still change
    // the library.
    EXPECT_FALSE(fs::exists(fs::path(library_) / ".trash"));
    // The two names are the lock file and the edited preset.
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(PresetLibraryTest, LinksFifosAndOversizedFilesAreRefusedAtOnce) {
    const LibraryChange change = capture("Pad");
    const PresetEntry entry = change.listing.entries[0];
    const fs::path folder = library_;
    const fs::path preset = folder / entry.identity.file_name;
    const std::string bytes = read_file(preset);

    // A link to a valid preset swapped in for the file.
    write_file(root_ / "outside.bnpreset", bytes);
    // The real preset is moved aside under another name. It serves later as the regular file that
    // the lock link points to.
    fs::rename(preset, root_ / "kept");
    // The link leads to identical bytes, so the digest would match if it were followed. The
    // refusal can therefore only come from the kind of file.
    fs::create_symlink(root_ / "outside.bnpreset", preset);
    EXPECT_EQ(error_text(PresetLibrary::load_preset(library_, entry.identity, entry.digest, std::nullopt)),
              kNotRegular);
    // A FIFO neither blocks the read nor the listing.
    fs::remove(preset);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a careless open would hang the test.
    ASSERT_EQ(::mkfifo(preset.c_str(), 0600), 0);
    EXPECT_EQ(error_text(PresetLibrary::load_preset(library_, entry.identity, entry.digest, std::nullopt)),
              kNotRegular);
    // Oversized, exactly at the limit (sparse), and truncated files become problem lines.
    const auto sized = [&](const std::string& name, std::size_t size) {
        // resize_file needs an existing file, so an empty one is made first. Growing it leaves a
        // hole that reads as zeros, which avoids writing 128 MiB for each of the two large files.
        std::ofstream(folder / name).close();
        fs::resize_file(folder / name, size);
    };
    // One byte over the limit is refused by size, while the next file, exactly at the limit, must
    // get past that check.
    sized("big.bnpreset", sound_design::kMaxPresetBytes + 1);
    sized("limit.bnpreset", sound_design::kMaxPresetBytes);
    write_file(folder / "half.bnpreset", bytes.substr(0, bytes.size() / 2));
    // The link points to a truncated preset. Followed, it would give the decoder's message, so the
    // regular-file message expected below shows that it was not.
    fs::create_symlink(folder / "half.bnpreset", folder / "link.bnpreset");
    fs::create_directory(folder / "folder.bnpreset");
    const auto listing = PresetLibrary::refresh(library_);
    ASSERT_TRUE(listing) << error_text(listing);
    EXPECT_TRUE(listing->entries.empty());
    std::set<std::string> problems(listing->problems.begin(), listing->problems.end());
    // Six problems: the FIFO under the captured name, then big, limit, half, link and folder. None
    // of them stops the listing of the others.
    ASSERT_EQ(problems.size(), 6u);
    EXPECT_TRUE(problems.contains(entry.identity.file_name + ": " + kNotRegular));
    EXPECT_TRUE(problems.contains("big.bnpreset: " + kNotRegular));
    EXPECT_TRUE(problems.contains("link.bnpreset: " + kNotRegular));
    EXPECT_TRUE(problems.contains("folder.bnpreset: " + kNotRegular));
    for (const std::string name : {"limit.bnpreset: ", "half.bnpreset: "}) {
        const auto found = std::ranges::find_if(problems, [&](const std::string& p) { return p.starts_with(name); });
        ASSERT_NE(found, problems.end()) << name;
        EXPECT_NE(*found, name + kNotRegular);  // past the size check, refused by the decoder
    }
    // Import of an oversized file takes no lock and creates nothing.
    const std::string elsewhere = (root_ / "new-library").string();
    EXPECT_EQ(error_text(PresetLibrary::import_preset(elsewhere, (folder / "big.bnpreset").string(), std::nullopt)),
              kNotRegular);
    EXPECT_FALSE(fs::exists(elsewhere));

    // The lock file as a link or a FIFO.
    const fs::path lock = folder / ".brenik-preset-library.lock";
    fs::remove(lock);
    // The link leads to an ordinary file, so following it would make the lock look valid.
    fs::create_symlink(root_ / "kept", lock);
    EXPECT_EQ(error_text(PresetLibrary::open(library_)), "Library lock must be a regular file");
    fs::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    EXPECT_EQ(error_text(PresetLibrary::open(library_)), "Library lock must be a regular file");
    // With the name free again, the next open gets past the lock and reaches the trash check.
    fs::remove(lock);

    // A trash that is a link to a folder.
    fs::create_directory(root_ / "elsewhere");
    // Listing, resolving a path and writing a file each check the trash for themselves, each with
    // its own message. The link's target must stay empty, since a preset written through it would
    // land outside the library.
    fs::create_directory_symlink(root_ / "elsewhere", folder / ".trash");
    EXPECT_EQ(error_text(PresetLibrary::open(library_)), "Library or trash folder must be a real directory");
    EXPECT_EQ(error_text(resolve_preset_path(library_, PresetFileIdentity{"a.bnpreset", true})),
              "Trash must be a real directory");
    EXPECT_EQ(error_text(write_preset_file(library_, bytes, true)), "Preset destination must be a real directory");
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

// The digest belongs to a real entry, so each refusal below rests on the name alone.
TEST_F(PresetLibraryTest, BadNamesAreRefusedBeforeAnyPathIsBuilt) {
    const PresetEntry entry = capture("Pad").listing.entries[0];
    // The first name would lead back into this very library, whose folder is called presets, and
    // is still refused. The second is absolute, and joining an absolute path to a folder with the
    // / operator drops the folder.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"../presets/x.bnpreset", "Invalid preset file identity"},
        {"/etc/passwd.bnpreset", "Invalid preset file identity"},
        {".brenik-preset-library.lock", "Invalid preset file identity"},
        {"nul.bnpreset", "Preset file identity is reserved on Windows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PresetFileIdentity identity{c.name, false};
        EXPECT_EQ(error_text(PresetLibrary::load_preset(library_, identity, entry.digest, std::nullopt)), c.text);
        EXPECT_EQ(error_text(PresetLibrary::trash_or_restore(library_, identity, entry.digest)), c.text);
    }
    // Names the listing cannot take are problems; other suffixes are ignored.
    write_file(fs::path(library_) / ".bnpreset", "");
    write_file(fs::path(library_) / "com1.bnpreset", "");
    // The suffix is matched by exact case, so this file is passed over like notes.txt instead of
    // being reported as a problem.
    write_file(fs::path(library_) / "a.BNPRESET", "");
    write_file(fs::path(library_) / "notes.txt", "");
    const auto listing = PresetLibrary::refresh(library_);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->entries.size(), 1u);
    std::set<std::string> problems(listing->problems.begin(), listing->problems.end());
    EXPECT_EQ(problems, (std::set<std::string>{".bnpreset: Invalid preset file identity",
                                               "com1.bnpreset: Preset file identity is reserved on Windows"}));
}

TEST_F(PresetLibraryTest, TheLibraryHoldsAtMost4096PresetFiles) {
    // Made by hand so that a file can be placed in the trash without a capture, since trashed
    // presets count towards the limit.
    fs::create_directories(fs::path(library_) / ".trash");
    // Unreadable files count as much as readable ones.
    for (int i = 0; i < 4094; ++i) write_file(fs::path(library_) / ("p" + std::to_string(i) + ".bnpreset"), "");
    write_file(fs::path(library_) / ".trash" / "t.bnpreset", "");
    // 4094 files and one in the trash make 4095, so this capture brings the total to 4096, the
    // last one allowed. The listing then has 1 entry and 4095 problems.
    const auto change = PresetLibrary::capture(library_, document("Pad"));  // 4095 listed
    ASSERT_TRUE(change) << error_text(change);
    EXPECT_EQ(change->listing.entries.size() + change->listing.problems.size(), 4096u);
    EXPECT_EQ(error_text(PresetLibrary::capture(library_, document("Pad"))),
              "Library already contains 4096 preset files");
    // 4094 files, the captured preset, the .trash folder and the lock file make 4097. A further
    // preset from the refused capture would make it 4098.
    EXPECT_EQ(names().size(), 4097u);  // and the lock file

    // At 4096 files a capture is refused, though the library can still be listed. This file is
    // number 4097, and now opening fails as well.
    write_file(fs::path(library_) / ".trash" / "u.bnpreset", "");
    EXPECT_EQ(error_text(PresetLibrary::open(library_)),
              "Library contains more than 4096 preset files; choose a smaller folder");
}

TEST_F(PresetLibraryTest, ListingOrderTrashRestoreMetadataAndExport) {
    const PresetFileIdentity b = capture("b").identity;
    const PresetFileIdentity a = capture("A").identity;
    const PresetFileIdentity a2 = capture("a").identity;
    // The listing returned by the fourth capture already holds all four presets. The accented
    // title tests letters outside ASCII, both in the order and in the search text.
    LibraryChange change = capture("\u00c9t\u00e9");
    const std::string captured = read_file(fs::path(library_) / change.identity.file_name);
    const auto titles = [](const PresetLibrary& listing) {
        std::vector<std::string> out;
        for (const auto& e : listing.entries) out.push_back(e.metadata.title + (e.identity.in_trash ? "*" : ""));
        return out;
    };
    // "A" and "a" rank as equal titles, so their file names decide, and those are random. The
    // expected order is therefore worked out at run time: if the file of "a" sorts first, the list
    // is a, A, b, Été.
    const auto first_a = std::min(a.file_name, a2.file_name) == a.file_name ? "A" : "a";
    const auto second_a = std::string(first_a) == "A" ? "a" : "A";
    EXPECT_EQ(titles(change.listing), (std::vector<std::string>{first_a, second_a, "b", "\u00c9t\u00e9"}));
    // The search text joins the lower-cased title, the second metadata field and the tags with
    // spaces. With the last two empty, only the two separators follow the title.
    EXPECT_EQ(change.listing.entries[3].search_text, "\u00e9t\u00e9  ");

    // To the trash and back: new names, the same bytes, trashed entries last.
    const auto find = [](const PresetLibrary& listing, const PresetFileIdentity& identity) {
        // Dereferenced without a check, so the identity must be present in the listing passed in.
        return *std::ranges::find(listing.entries, identity, &PresetEntry::identity);
    };
    PresetEntry entry = find(change.listing, change.identity);
    auto trashed = PresetLibrary::trash_or_restore(library_, entry.identity, entry.digest);
    ASSERT_TRUE(trashed) << error_text(trashed);
    EXPECT_TRUE(trashed->identity.in_trash);
    EXPECT_NE(trashed->identity.file_name, entry.identity.file_name);
    EXPECT_EQ(titles(trashed->listing), (std::vector<std::string>{first_a, second_a, "b", "\u00c9t\u00e9*"}));
    // The move gave the preset a new name, so the old identity is no longer of use and the entry
    // is taken from the new listing.
    entry = find(trashed->listing, trashed->identity);
    EXPECT_EQ(
        error_text(PresetLibrary::save_metadata(library_, entry.identity, entry.digest, titled("x"), std::nullopt)),
        "Restore this preset before editing metadata");
    auto restored = PresetLibrary::trash_or_restore(library_, entry.identity, entry.digest);
    ASSERT_TRUE(restored) << error_text(restored);
    EXPECT_FALSE(restored->identity.in_trash);
    EXPECT_NE(restored->identity.file_name, change.identity.file_name);
    EXPECT_EQ(read_file(fs::path(library_) / restored->identity.file_name), captured);
    // The restore moves the preset and keeps no copy in the trash. The folder itself may stay.
    EXPECT_TRUE(names(true).empty());

    // Metadata keeps the file name.
    entry = find(restored->listing, b);
    const auto saved =
        PresetLibrary::save_metadata(library_, b, entry.digest, Metadata{"Zed", "Warm", {"Pad"}, true}, std::nullopt);
    ASSERT_TRUE(saved) << error_text(saved);
    // The identity is unchanged but the contents are not, so the entry is fetched again for its
    // new digest; the old one would be refused as changed on disk.
    entry = find(*saved, b);
    EXPECT_EQ(entry.metadata.title, "Zed");
    EXPECT_EQ(entry.search_text, "zed warm pad");
    EXPECT_EQ(titles(*saved), (std::vector<std::string>{first_a, second_a, "Zed", "\u00c9t\u00e9"}));
    // The digest is current, so the line break in the title is what gets refused. Only the
    // eight-character prefix is compared, which leaves the wording after it free.
    EXPECT_EQ(error_text(PresetLibrary::save_metadata(library_, b, entry.digest, titled("bad\ntitle"), std::nullopt))
                  .substr(0, 8),
              "preset: ");

    // Export replaces the destination with the library file's very bytes.
    const fs::path destination = root_ / "out.bnpreset";
    write_file(destination, "old");
    ASSERT_TRUE(PresetLibrary::export_preset(library_, b, entry.digest, destination.string(), std::nullopt));
    EXPECT_EQ(read_file(destination), read_file(fs::path(library_) / b.file_name));
    // A destination without a folder part goes through ".".
    const fs::path before = fs::current_path();
    fs::current_path(root_);
    const auto bare = replace_preset_file("bare.bnpreset", "bytes");
    fs::current_path(before);
    ASSERT_TRUE(bare) << error_text(bare);
    EXPECT_EQ(read_file(root_ / "bare.bnpreset"), "bytes");
    EXPECT_EQ(error_text(replace_preset_file("/", "bytes")), "Preset destination needs a parent folder");

    // Import writes the document anew.
    write_file(root_ / "import.bnpreset", captured);
    const auto imported = PresetLibrary::import_preset(library_, (root_ / "import.bnpreset").string(), std::nullopt);
    ASSERT_TRUE(imported) << error_text(imported);
    // The document is decoded and encoded again on import, and the same document must give the
    // same bytes.
    EXPECT_EQ(read_file(fs::path(library_) / imported->identity.file_name), captured);
}

TEST_F(PresetLibraryTest, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = root_ / "target.bnpreset";
    write_file(target, "old content");
    // The file-size limit makes the temporary file's write fail part way.
    const int child = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Files may grow to 64 bytes, so a write of 4096 fails part way. By default SIGXFSZ would
        // kill the process; ignored, it lets the write return an error. Both settings stay with
        // the process, and an ordinary user can't raise a lowered hard limit, hence the child.
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto replaced = replace_preset_file(target.string(), std::string(4096, 'x'));
        const auto written = write_preset_file(library_, std::string(4096, 'x'), false);
        // The temporary file sits beside its target, named with a leading full stop, the target's
        // name, six random characters and .tmp, for example .target.bnpreset.Ab12Cd.tmp. The
        // second form covers the name made up for a new preset.
        const std::regex text(
            "File too large at path \".*/\\.(target|preset-[A-Za-z0-9]{6})\\.bnpreset\\.[A-Za-z0-9]{6}\\.tmp\"");
        return !replaced && std::regex_match(replaced.error().message(), text) && !written &&
                       std::regex_match(written.error().message(), text)
                   ? 0
                   : 1;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(read_file(target), "old content");
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(root_)) left.push_back(item.path().filename().string());
    // Writing the preset made the library folder before it failed. No lock file is in it, as this
    // lower-level call takes no lock.
    EXPECT_EQ(left.size(), 2u);  // the target and the empty library
    EXPECT_TRUE(fs::is_empty(library_));
    // A target inside a missing folder fails before anything is written.
    EXPECT_FALSE(replace_preset_file((root_ / "missing" / "x.bnpreset").string(), "x"));
}

// Killed at random points, the child leaves every preset whole: one of the
// encodings it writes, never a mixture. Its temporaries are hidden, so the
// folder and its trash show presets alone, and the next open removes them.
TEST_F(PresetLibraryTest, AKilledWriterLeavesEveryPresetWhole) {
    const std::vector<std::string> titles = {"One", "Two", "Three"};
    // The complete set of legal contents: a capture writes "One", and saving the metadata turns it
    // into "Two" or "Three".
    std::set<std::string> whole;
    for (const auto& t : titles) whole.insert(bytes_of(document(t)));
    // The fixed seed repeats the same delays on each run, though the point where a kill lands
    // still depends on scheduling.
    std::mt19937 random(7);
    int left = 0;
    for (int run = 0; run < 50; ++run) {
        // A fresh library for each run, so that trashed presets don't pile up and a leftover can
        // only come from this run's writer.
        fs::remove_all(library_);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0;; ++i) {
                auto change = PresetLibrary::capture(library_, document(titles[0]));
                if (!change) ::_exit(2);
                // Trashed presets are listed last and each earlier round ended in the trash, so
                // the first entry is the preset just captured.
                PresetEntry entry = change->listing.entries.front();
                // Even rounds write "Two" and odd rounds "Three". The exit codes 2, 3 and 4 tell
                // which step failed, and the parent prints them if the writer ends before it is
                // killed.
                auto saved = PresetLibrary::save_metadata(library_, entry.identity, entry.digest,
                                                          titled(titles[1 + i % 2]), std::nullopt);
                if (!saved) ::_exit(3);
                // The save keeps the identity but changes the digest, and the move to the trash
                // needs the new one.
                entry = *std::ranges::find(saved->entries, entry.identity, &PresetEntry::identity);
                if (!PresetLibrary::trash_or_restore(library_, entry.identity, entry.digest)) ::_exit(4);
            }
        }
        // Delays from 0.2 to 12 milliseconds spread the kills from the first steps of making the
        // library to later rounds.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 12000)(random)));
        ::kill(pid, SIGKILL);
        // Waiting for the child makes sure that it is gone and its lock released before the
        // library is opened below.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
        for (const bool trash : {false, true}) {
            const fs::path folder = trash ? fs::path(library_) / ".trash" : fs::path(library_);
            for (const std::string& name : names(trash)) {
                // Counted before the open, which removes them. The count proves nothing about a
                // single run; it shows at the end that some kills did hit a write.
                if (files::temporary_target(name)) ++left;
                // Skips the lock file, .trash and temporaries. What is left must be a preset with
                // one of the three known contents.
                if (name.starts_with('.')) continue;
                ASSERT_TRUE(name.ends_with(".bnpreset")) << name << " is shown, run " << run;
                EXPECT_TRUE(whole.contains(read_file(folder / name))) << name;
            }
        }
        // The library stays usable: the lock died with the writer.
        const auto opened = PresetLibrary::open(library_);
        EXPECT_TRUE(opened) << "run " << run;
        if (opened) {
            // The message is evaluated only if the check fails, so front() is never called on an
            // empty list.
            EXPECT_TRUE(opened->problems.empty()) << opened->problems.front();
        }
        for (const bool trash : {false, true}) {
            for (const std::string& name : names(trash)) {
                EXPECT_FALSE(files::temporary_target(name)) << name << " stayed, run " << run;
            }
        }
    }
    // If every kill fell between writes, the checks above would pass without testing anything.
    EXPECT_GT(left, 0) << "no kill met a write in progress";
}

// Exports killed at random moments leave the destination's folder showing
// the destination alone, and the next export removes their temporaries.
TEST_F(PresetLibraryTest, KilledExportsLeaveOnlyTheDestination) {
    const auto change = PresetLibrary::capture(library_, document("One"));
    ASSERT_TRUE(change) << error_text(change);
    const PresetEntry entry = change->listing.entries.front();
    const fs::path exports = root_ / "exports";
    fs::create_directories(exports);
    const std::string destination = (exports / "out.bnpreset").string();
    const auto exported = [&] {
        return PresetLibrary::export_preset(library_, entry.identity, entry.digest, destination, std::nullopt);
    };
    const auto temporaries = [&] {
        return testing::names_in(exports, [](const std::string& name) { return files::temporary_target(name); });
    };
    int left = 0;
    testing::kill_writes_at_random(
        50, 3, std::chrono::milliseconds(4), [&] { return exported().has_value(); },
        [&](int kill) {
            // Nothing is shown if the kill came before the first export finished. After that the
            // destination must be there, and no half-written file beside it.
            const auto shown = testing::visible_names(exports);
            EXPECT_TRUE(shown.empty() || shown == std::vector<std::string>{"out.bnpreset"}) << "kill " << kill;
            // Adds one for each kill that left temporaries, however many, and must come before the
            // export below, which clears them.
            left += temporaries().empty() ? 0 : 1;
            // An ASSERT in a lambda returns from the lambda alone, so the test goes on with the
            // next kill but is still marked as failed.
            ASSERT_TRUE(exported()) << "kill " << kill;
            EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "kill " << kill;
        });
    EXPECT_GT(left, 0) << "no kill met a write in progress";
    EXPECT_EQ(read_file(destination), read_file(fs::path(library_) / entry.identity.file_name));
}

TEST(LibraryHandle, FolderChoicesAndListings) {
    LibraryHandle handle;
    EXPECT_EQ(error_text(handle.folder()), "Choose a library folder first");
    EXPECT_EQ(error_text(handle.set_folder("presets")), "Choose an absolute library folder");
    EXPECT_EQ(error_text(handle.set_folder("")), "Choose an absolute library folder");
    // Refused folders leave the identity at 0. It goes up by one with each folder accepted below.
    EXPECT_EQ(handle.identity(), 0u);

    // The test never creates this folder: the choice asks only for an absolute path.
    ASSERT_TRUE(handle.set_folder("/data/presets"));
    EXPECT_EQ(handle.identity(), 1u);
    EXPECT_EQ(handle.folder().value(), "/data/presets");
    PresetEntry library_entry;
    library_entry.identity = {"a.bnpreset", false};
    library_entry.metadata.title = "library";
    // Both entries have the same file name and differ in in_trash, so a lookup by name alone would
    // return the wrong one.
    PresetEntry trashed_entry = library_entry;
    trashed_entry.identity.in_trash = true;
    trashed_entry.metadata.title = "trash";
    // Without a listing, the answer is the same as for a preset that the listing lacks.
    EXPECT_EQ(error_text(handle.find_entry(library_entry.identity)), "Choose an existing preset");
    // The number says which folder choice the listing was made for, and it is accepted because it
    // matches the current identity.
    EXPECT_TRUE(handle.replace_listing(1, PresetLibrary{"/data/presets", {library_entry, trashed_entry}, {}}));
    EXPECT_EQ(handle.find_entry({"a.bnpreset", true}).value().metadata.title, "trash");
    EXPECT_EQ(handle.find_entry({"a.bnpreset", false}).value().metadata.title, "library");
    EXPECT_EQ(error_text(handle.find_entry({"b.bnpreset", false})), "Choose an existing preset");

    // A copy shares the listing; a new folder drops it and refuses the old identity's.
    const LibraryHandle copy = handle;
    EXPECT_EQ(copy.listing(), handle.listing());
    ASSERT_TRUE(handle.set_folder("/data/other"));
    EXPECT_EQ(handle.identity(), 2u);
    EXPECT_EQ(handle.listing(), nullptr);
    // A listing for the earlier folder that arrives late carries identity 1 while the handle is at
    // 2, so it is dropped and can't show the wrong folder's presets.
    EXPECT_FALSE(handle.replace_listing(1, PresetLibrary{"/data/presets", {library_entry}, {}}));
    EXPECT_EQ(handle.listing(), nullptr);
    // The copy keeps the old listing alive after the first handle has let go of it.
    EXPECT_NE(copy.listing(), nullptr);
}

}  // namespace
}  // namespace orrin::infra
