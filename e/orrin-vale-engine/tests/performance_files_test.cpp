/*
 * Writes performance files into a scratch folder and checks how they are read, bound to a stream
 * and exported as WAV. Inputs come from chord_project or from files grown to an exact size, and
 * results are compared by content, by error text and by what is left in the folder. The last test
 * also counts heap allocations, so its exports have to run on the test's own thread.
 */
#include "orrin/service/performance/files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "orrin/testing/allocation_guard.hpp"
#include "performance_fixture.hpp"

namespace orrin::service {
namespace {

using namespace performance_test;
using PerformanceFiles = ScratchFolder;

// The size of a WAV file's "data" chunk in bytes.
std::uint32_t wav_data_bytes(const Bytes& wav) {
    const std::string_view data_id = "data";
    // Takes the first place where the four id bytes occur, so the header ahead of the chunk must
    // not contain them.
    const auto at = std::search(wav.begin(), wav.end(), data_id.begin(), data_id.end());
    EXPECT_NE(at, wav.end());
    std::uint32_t size = 0;
    // The size field follows straight after the four id bytes. It is copied as it stands, so the
    // result is right on a little-endian host, the byte order WAV uses.
    std::memcpy(&size, &*(at + 4), 4);
    return size;
}

void sparse_file(const fs::path& path, std::uint64_t size) {
    write_bytes(path, {});
    // Growing the file by its length alone avoids writing the contents out; the added bytes read
    // as zero.
    fs::resize_file(path, size);
}

TEST_F(PerformanceFiles, TheSizeLimitHoldsAtItsLastByte) {
    const fs::path at_limit = dir_ / "limit.bnproj";
    sparse_file(at_limit, kMaxPerformanceFileBytes);
    auto read = read_performance_bytes(at_limit);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size(), kMaxPerformanceFileBytes);

    const fs::path over = dir_ / "over.bnproj";
    // One byte more must give the size refusal, not a decoding error about the zero bytes.
    sparse_file(over, kMaxPerformanceFileBytes + 1);
    EXPECT_EQ(read_performance_file(over).error(), kPerformanceFileTooLargeText);
}

TEST_F(PerformanceFiles, TheFirstEightBytesChooseTheReader) {
    const synth::PerformanceProject project = chord_project(4800);
    const Bytes project_bytes = project.encode().value();
    const Bytes automation_bytes = synth::AutomationDocument::encode(project, {}, 100).value();
    // Baked a second time as an object because the tempo document takes the automation over by
    // move. Both use quantum 100, which the cases below expect to find again.
    auto automation = synth::AutomationDocument::bake(project, {}, 100).value();
    const Bytes tempo_bytes = synth::MusicalClockDocument::from_automation(
                                  dsp::SharedHandle<synth::AutomationDocument>(std::nullopt, std::move(automation)))
                                  .encode()
                                  .value();

    struct Case {
        const char* name;
        const Bytes& bytes;
        PerformanceFileKind kind;
        std::uint32_t quantum;
    };
    // Every file is named ".bnproj": only the content decides.
    // clang-format off
    const Case cases[] = {
        {"project", project_bytes, PerformanceFileKind::Project, kPlainProjectQuantum},
        {"automation", automation_bytes, PerformanceFileKind::Automation, 100},
        {"tempo", tempo_bytes, PerformanceFileKind::Tempo, 100},
    };
    // clang-format on
    for (const Case& c : cases) {
        const fs::path path = dir_ / (std::string(c.name) + ".bnproj");
        write_bytes(path, c.bytes);
        auto file = read_performance_file(path);
        ASSERT_TRUE(file) << c.name << ": " << file.error();
        EXPECT_EQ(file->kind, c.kind) << c.name;
        // The take must come through unchanged whichever of the three containers held it.
        EXPECT_EQ(file->playback().take(), project.take()) << c.name;
        // A tempo document wraps its automation, while the other two kinds hold a
        // ComposedPerformance that points to one. A plain project gets an automation document as
        // well, without lanes and with kPlainProjectQuantum.
        const synth::AutomationDocument& document =
            c.kind == PerformanceFileKind::Tempo ? std::get<synth::MusicalClockDocument>(file->content).automation()
                                                 : *std::get<ComposedPerformance>(file->content).automation;
        EXPECT_TRUE(document.lanes().empty()) << c.name;
        EXPECT_EQ(document.quantum(), c.quantum) << c.name;
    }

    // A saved automation document reads back as one.
    const fs::path saved = dir_ / "saved.bnauto";
    ASSERT_TRUE(save_automation_file(saved, synth::AutomationDocument::bake(project, {}, 32).value()));
    auto reread = read_performance_file(saved);
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_EQ(reread->kind, PerformanceFileKind::Automation);
    EXPECT_EQ(std::get<ComposedPerformance>(reread->content).automation->quantum(), 32u);

    // Shorter than a magic: the project reader's own refusal.
    const Bytes seven{'B', 'N', 'T', 'E', 'M', 'P', 'O'};
    // The seven bytes are the start of a tempo magic and the name ends in .bntempo, yet neither is
    // enough to choose the tempo reader.
    write_bytes(dir_ / "seven.bntempo", seven);
    EXPECT_EQ(read_performance_file(dir_ / "seven.bntempo").error(),
              synth::PerformanceProject::decode(seven).error().message());
}

TEST_F(PerformanceFiles, OnlyRegularFilesAreRead) {
    const fs::path fifo = dir_ / "pipe.bnproj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened without waiting for a writer, then refused.
    EXPECT_EQ(read_performance_file(fifo).error(), kNotRegularFileText);
    EXPECT_EQ(read_performance_file(dir_).error(), kNotRegularFileText);
    // This is the system's own text for a missing file, so the expectation depends on the C
    // library's wording.
    EXPECT_EQ(read_performance_file(dir_ / "absent.bnproj").error(), "No such file or directory");
}

TEST_F(PerformanceFiles, AnotherStreamsProjectIsRefusedBeforeAnythingIsWritten) {
    write_bytes(dir_ / "take.bnproj", chord_project(4800).encode().value());
    auto file = read_performance_file(dir_ / "take.bnproj", EngineStream{7, std::nullopt});
    ASSERT_TRUE(file) << file.error();
    const auto& composed = std::get<ComposedPerformance>(file->content);
    // Read for stream 7, the performance fits stream 7 and also passes when no stream is named.
    EXPECT_TRUE(check_performance_bindings(composed, EngineStream{7, std::nullopt}));
    EXPECT_TRUE(check_performance_bindings(composed));

    const auto refused = check_performance_bindings(composed, EngineStream{8, std::nullopt});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), file->playback().bound_to_stream(8).error().message());
    const fs::path wav = dir_ / "take.wav";
    // The export must fail with the very same error as the check, and the listing below shows that
    // it left neither a WAV nor a temporary file behind.
    EXPECT_EQ(export_performance_wav(wav, file->playback(), EngineStream{8, std::nullopt}), refused);
    EXPECT_EQ(names(), std::vector<std::string>{"take.bnproj"});
    // Without a stream the same project exports.
    EXPECT_TRUE(export_performance_wav(wav, file->playback()));
}

TEST_F(PerformanceFiles, TheExportHoldsExactlyTheTakesFramesInBoundedMemory) {
    const auto exported = [&](std::uint64_t frames) {
        // One name in an otherwise empty folder: the writer's scan of the
        // folder allocates per entry.
        const fs::path wav = dir_ / "take.wav";
        const synth::PerformanceProject project = chord_project(frames);
        // Sampled after the project is built, so that only the export's allocations are counted.
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        const auto done = export_performance_wav(wav, project);
        const std::uint64_t allocations = orrin::testing::thread_heap_counts().allocations - before;
        EXPECT_TRUE(done) << done.error();
        // A frame takes 8 bytes here, so 1500 frames must give 12000 bytes of data.
        EXPECT_EQ(wav_data_bytes(read_bytes(wav)), frames * 8) << frames;
        fs::remove(wav);
        return allocations;
    };
    exported(1024);  // first use of the process-wide pieces
    // The three lengths differ by multiples of 65536 frames. For a power-of-two block size up to
    // 65536 they leave the same partial block at the end, so only the number of full blocks
    // changes.
    const std::uint64_t long_take = exported(1500 + 64 * 1024);
    const std::uint64_t short_take = exported(1500);
    const std::uint64_t longer_take = exported(1500 + 128 * 1024);
    // Equal counts mean that the export does not allocate per block: 67036 and 132572 frames cost
    // as many allocations as 1500.
    EXPECT_EQ(long_take, short_take);
    EXPECT_EQ(longer_take, short_take);
}

}  // namespace
}  // namespace orrin::service
