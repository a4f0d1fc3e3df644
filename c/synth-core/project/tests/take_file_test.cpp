/*
 * Checks the rules a take must keep and the binary file it is stored in. Take::validate turns
 * metadata and commands into a take or an error, and `take_of` relies on it to build the takes
 * that are encoded. The damage tests encode a good take, overwrite bytes at fixed offsets and
 * expect a particular error from the decoder, which separates a malformed file from a well-formed
 * one whose take breaks the rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orrin/synth/recording/take/take_file.hpp"
#include "orrin/testing/address_space_limit.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A `next` of 0 means "same as count", which suits gapless numbering: two commands numbered 0 and
// 1 leave 2 as the next. Takes with holes must pass it explicitly. Frames run from 0 to 1000.
TakeMetadata metadata(std::uint64_t count, std::uint32_t gaps = 0, std::uint64_t next = 0) {
    TakeMetadata m;
    m.start_frame = 0;
    m.end_frame = 1000;
    m.next_sequence = next == 0 ? count : next;
    m.command_count = count;
    m.sample_rate = 48000;
    m.gap_flags = gaps;
    m.closed = true;
    return m;
}

RecordedCommand gain(std::uint64_t frame, std::uint64_t sequence) {
    return {command::TrackGain{1, 0.5f}, frame, sequence};
}

EngineCommand modular(ModularUpdate update) { return command::Params{0, InstrumentUpdate{update}}; }

Take take_of(std::vector<RecordedCommand> commands, std::uint32_t gaps = 0, std::uint64_t next = 0) {
    // Built before the commands are moved away, because their number is read here.
    const TakeMetadata meta = metadata(commands.size(), gaps, next);
    auto take = Take::validate(meta, std::move(commands));
    EXPECT_TRUE(take.has_value());
    return *take;
}

// Turns success into nullopt so that a table can expect either outcome with a single comparison.
template <class R>
std::optional<RecordingError> error_of(const R& result) {
    if (result) return std::nullopt;
    return result.error();
}

// Both setters copy the value in the machine's byte order and do not grow the buffer, so it must
// already reach past the field.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void set_u64(Bytes& b, std::size_t at, std::uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

TEST(Take, ValidationKeepsFramesAndSequencesInOrder) {
    struct Case {
        std::string name;
        TakeMetadata meta;
        std::vector<RecordedCommand> commands;
        std::optional<RecordingError> expected;
    };
    const auto with = [](TakeMetadata m, auto change) {
        change(m);
        return m;
    };
    // "gaps skip numbers" is refused because its metadata counts 3 commands and only 2 are given;
    // sequences 0 and 2 pass further down once the count is 2. The bounds differ in kind: a frame
    // may not exceed the end, so 1001 fails against 1000, while a sequence must stay below next,
    // so 1 fails against 1.
    const std::vector<Case> cases = {
        {"empty", metadata(0), {}, std::nullopt},
        {"gapless", metadata(2), {gain(0, 0), gain(0, 1)}, std::nullopt},
        {"gaps skip numbers", metadata(3, 1, 3), {gain(0, 0), gain(5, 2)}, RecordingError::InvalidTake},
        {"rate",
         with(metadata(0), [](TakeMetadata& m) { m.sample_rate = 7999; }),
         {},
         RecordingError::InvalidSampleRate},
        {"open", with(metadata(0), [](TakeMetadata& m) { m.closed = false; }), {}, RecordingError::InvalidTake},
        {"gap flags 128", metadata(0, 128, 1), {}, RecordingError::InvalidTake},
        {"frame backwards", metadata(2), {gain(5, 0), gain(4, 1)}, RecordingError::InvalidTake},
        {"frame past the end", metadata(1), {gain(1001, 0)}, RecordingError::InvalidTake},
        {"hole without gap flags", metadata(2, 0), {gain(0, 0), gain(0, 2)}, RecordingError::InvalidTake},
        {"repeated sequence", metadata(2, 1, 5), {gain(0, 1), gain(0, 1)}, RecordingError::InvalidTake},
        {"sequence at next", metadata(1, 1, 1), {gain(0, 1)}, RecordingError::InvalidTake},
    };
    for (const Case& c : cases) {
        const auto take = Take::validate(c.meta, c.commands);
        if (c.expected) {
            EXPECT_EQ(error_of(take), c.expected) << c.name;
        } else {
            EXPECT_TRUE(take.has_value()) << c.name;
        }
    }
    // Gap flags 1 with sequences 0, 2 and next 3 is a take with a hole.
    TakeMetadata holes = metadata(2, 1, 3);
    EXPECT_TRUE(Take::validate(holes, {gain(0, 0), gain(7, 2)}).has_value());

    // Neither number may fall from one position to the next. Going from {10, 0} to {10, 3} is
    // fine, but {10, 3} to {11, 2} is refused although the first number rises.
    const ReplacementPosition ordered[] = {{0, 0}, {10, 0}, {10, 3}};
    EXPECT_TRUE(check_replacement_positions(ordered).has_value());
    const ReplacementPosition back[] = {{10, 3}, {11, 2}};
    EXPECT_EQ(check_replacement_positions(back), fail(RecordingError::InvalidTake));
}

TEST(TakeFile, WritesTheLowestVersionAndReadsItBack) {
    struct Case {
        EngineCommand command;
        std::uint32_t version;
    };
    // The version depends on the values too, not just the kind of command: macro 255 still fits
    // version 1, while 256 no longer fits one byte and needs version 3.
    const Case cases[] = {
        {command::TrackGain{1, 0.5f}, 1},
        {command::MusicalTime{MusicalTimeRecord{2.5, 120.0, true}}, 2},
        {modular(modular_update::Macro{255, 0.5f}), 1},
        {modular(modular_update::Macro{256, 0.5f}), 3},
        {modular(modular_update::GlobalControl{3, 100.0}), 4},
        {modular(modular_update::Parameter64{{7, ParameterId{}}, 0.25}), 5},
        {modular(modular_update::Macro64{9, 0.75}), 6},
    };
    for (const Case& c : cases) {
        // The leading gain needs only version 1, so the second command alone raises the version of
        // the whole file.
        const Take take = take_of({gain(0, 0), {c.command, 10, 1}});
        const auto bytes = performance_file::encode(take);
        ASSERT_TRUE(bytes.has_value());
        std::uint32_t version = 0;
        std::memcpy(&version, bytes->data() + 8, 4);
        EXPECT_EQ(version, c.version);
        const auto back = performance_file::decode(*bytes);
        ASSERT_TRUE(back.has_value()) << c.version << ": " << message(back.error());
        EXPECT_EQ(*back, take);
        // Any other version label is refused: lower cannot hold it, higher is not the writer's.
        for (std::uint32_t other = 1; other <= 6; ++other) {
            if (other == c.version) continue;
            Bytes relabelled = *bytes;
            put_u32(relabelled, 8, other);
            EXPECT_EQ(performance_file::decode(relabelled).error(), RecordingError::InvalidFile) << other;
        }
    }
}

TEST(TakeFile, RefusesDamagedFiles) {
    const Bytes empty = *performance_file::encode(take_of({}));
    // The offsets below depend on this: an empty take is just the header, and the first command
    // starts right behind it at byte 52.
    ASSERT_EQ(empty.size(), performance_file::kHeaderBytes);
    EXPECT_TRUE(performance_file::decode(empty).has_value());

    struct Case {
        std::string name;
        Bytes bytes;
        RecordingError expected;
    };
    std::vector<Case> cases;
    // Eleven bytes end inside the version field, which covers bytes 8 to 11.
    cases.push_back({"short", Bytes(empty.begin(), empty.begin() + 11), RecordingError::InvalidFile});
    {
        Bytes magic = empty;
        magic[5] = 1;
        cases.push_back({"magic", magic, RecordingError::InvalidFile});
        Bytes version = empty;
        put_u32(version, 8, 7);
        cases.push_back({"version 7", version, RecordingError::UnsupportedVersion});
        // The row above holds its own copy, so the buffer can be changed again for the next one.
        put_u32(version, 8, 0);
        cases.push_back({"version 0", version, RecordingError::UnsupportedVersion});
        Bytes header = empty;
        header.pop_back();
        cases.push_back({"header cut", header, RecordingError::InvalidFile});
        Bytes count = empty;
        // A command takes at least 17 bytes, so two need 34 and the 33 given are one byte short.
        set_u64(count, 44, 2);
        count.resize(52 + 33);
        cases.push_back({"count past the bytes", count, RecordingError::InvalidFile});
        // The bytes are still too few, yet the answer is TooLarge: the limit is tested before the
        // count is held against the file's size.
        set_u64(count, 44, kMaxTakeCommands + 1);
        cases.push_back({"count above the limit", count, RecordingError::TooLarge});
        Bytes gaps = empty;
        put_u32(gaps, 40, 128);
        set_u64(gaps, 32, 0);
        cases.push_back({"gap flags 128", gaps, RecordingError::InvalidTake});
    }
    {
        const Bytes one = *performance_file::encode(take_of({gain(3, 0)}));
        Bytes extra = one;
        extra.push_back(0);
        cases.push_back({"trailing byte", extra, RecordingError::InvalidFile});
        Bytes bad = one;
        // The tag sits 16 bytes into the command, behind the frame and sequence numbers.
        bad[52 + 16] = 0xEE;  // the command tag
        cases.push_back({"unknown command", bad, RecordingError::InvalidFile});
        Bytes frame = one;
        // The file still parses; it is the take's own rule, 5000 against an end of 1000, that
        // refuses it, hence InvalidTake.
        set_u64(frame, 52, 5000);  // past end_frame
        cases.push_back({"frame past the end", frame, RecordingError::InvalidTake});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(performance_file::decode(c.bytes)), c.expected) << c.name;
    }
}

// A file that claims a million commands in 17 MB but whose first command is
// damage costs no more memory than it has bytes: the reader refuses the damage
// with an address-space limit far below the 184 MB those commands would take.
TEST(TakeFile, ClaimedCommandsAreNotReservedBeforeTheyArrive) {
    if (!orrin::testing::kAddressSpaceLimitUsable) GTEST_SKIP() << "a sanitizer maps its shadow in the same space";
    Bytes claimed = *performance_file::encode(take_of({}));
    set_u64(claimed, 44, kMaxTakeCommands);
    // At 17 bytes each, the smallest size of a command, the claimed count agrees with the file's
    // length. A shorter file would be refused for its count and the decoder would never get as far
    // as the damaged first command.
    claimed.resize(performance_file::kHeaderBytes + kMaxTakeCommands * 17, 0xEE);
    // The lambda ends the limit's life as soon as decoding returns, so the comparison below runs
    // without it.
    const auto decoded = [&] {
        const orrin::testing::AddressSpaceLimit limit(std::uint64_t{64} << 20);
        EXPECT_TRUE(limit.held());
        return performance_file::decode(claimed);
    }();
    EXPECT_EQ(error_of(decoded), RecordingError::InvalidFile);
}

}  // namespace
}  // namespace orrin::synth
