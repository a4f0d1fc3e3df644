/*
 * Checks that files are written to a temporary beside the target and then renamed over it, so the
 * target name holds either the old content or the complete new one. The tests look at inodes,
 * permissions and directory listings as well as at bytes, because a plain overwrite could produce
 * the same content.
 */
#include "orrin/service/performance/writers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "performance_fixture.hpp"

namespace orrin::service {
namespace {

using namespace performance_test;
using Writers = ScratchFolder;

TEST_F(Writers, AProjectWrittenOverAFileReplacesItInOneRename) {
    const fs::path target = dir_ / "take.bnproj";
    write_bytes(target, Bytes{'o', 'l', 'd'});
    // The inode is noted before the write so that a replacement can be told from an overwrite.
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    const synth::PerformanceProject project = chord_project(4800);
    ASSERT_TRUE(write_performance_project(target, project));
    EXPECT_EQ(read_bytes(target), project.encode().value());
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name, the old one was never opened
    // The owner alone can read and write the new file.
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"take.bnproj"});

    // Reading the project back shows that the written bytes also decode to an equal take.
    auto read = read_performance_project(target);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->take(), project.take());
}

TEST_F(Writers, AFailingEncoderLeavesTheOldFileAndNoTemporary) {
    const fs::path target = dir_ / "take.bnproj";
    write_bytes(target, Bytes{'o', 'l', 'd'});
    const auto refused = write_through_temp(target, [](const TempFile& temp) -> Status<std::string> {
        // The encoder fails after four bytes have reached the temporary, so the test covers a
        // half-written file and not just an empty one.
        EXPECT_EQ(::write(temp.fd(), "half", 4), 4);
        return std::unexpected("encoder refused");
    });
    EXPECT_EQ(refused, Status<std::string>(std::unexpected("encoder refused")));
    EXPECT_EQ(read_bytes(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(names(), std::vector<std::string>{"take.bnproj"});

    // A folder that does not exist fails before anything is written.
    EXPECT_FALSE(write_file_through_temp(dir_ / "missing" / "take.bnproj", Bytes{1}));
}

TEST_F(Writers, TemporaryFilesArePrivateAndBesideTheTarget) {
    auto beside = create_temp_beside(dir_ / "take.bnproj");
    ASSERT_TRUE(beside) << beside.error();
    EXPECT_EQ(beside->path().parent_path(), dir_);
    const std::string name = beside->path().filename().string();
    // The length is 13 for ".take.bnproj.", 4 for ".tmp" and 6 for the varying part between them.
    EXPECT_EQ(name.size(), 23u);
    EXPECT_TRUE(name.starts_with(".take.bnproj.") && name.ends_with(".tmp")) << name;
    struct stat info {};
    ASSERT_EQ(::fstat(beside->fd(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A target without a folder part goes through a temporary in ".".
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is saved first and put back before
    // the result is read through dir_.
    fs::current_path(dir_);
    {
        auto here = create_temp_beside("plain.bin");
        ASSERT_TRUE(here) << here.error();
        EXPECT_EQ(here->path().parent_path(), ".");
    }
    EXPECT_TRUE(write_file_through_temp("plain.bin", Bytes{1, 2, 3}));
    fs::current_path(before);
    EXPECT_EQ(read_bytes(dir_ / "plain.bin"), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace orrin::service
