/*
 * Stores values in the interface memory under an id and a type, and checks which of them are
 * saved, how saved text is loaded again, and that access from several threads loses nothing.
 * Temporary values live only in the object, while persisted ones go through save_text and
 * load_text. Loaded entries stay as text until a persisted read or an update asks for their type.
 * The comparisons of whole saved texts fix the format, so a change to it shows up here.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/memory.hpp"

namespace orrin::ulvar::gui {
namespace {

// A plain struct is enough for a temporary value; it is never persisted here.
struct Record {
    int a = 0;
    float b = 0.0f;
};

TEST(Memory, TypesUnderOneIdAreIndependent) {
    Memory m;
    const Id id = id_of("pane");
    EXPECT_FALSE(m.get_temp<float>(id));
    m.insert_temp<float>(id, 0.25f);
    m.insert_temp<std::uint8_t>(id, 1);
    m.insert_temp(id, Record{3, 4.0f});
    EXPECT_EQ(m.get_temp<float>(id), 0.25f);
    EXPECT_EQ(m.get_temp<std::uint8_t>(id), 1);
    // Removes the byte alone. The float and the Record under the same id must survive, as the
    // checks below show.
    m.remove<std::uint8_t>(id);
    EXPECT_FALSE(m.get_temp<std::uint8_t>(id));
    EXPECT_EQ(m.get_temp<float>(id), 0.25f);
    EXPECT_EQ(m.get_temp<Record>(id)->a, 3);
    EXPECT_FALSE(m.get_temp<double>(id));  // another type finds nothing
    EXPECT_FALSE(m.get_temp<float>(id_of("other")));
}

TEST(Memory, UpdateStartsFromTheDefaultAndKeepsTheKind) {
    Memory m;
    const Id id = id_of("count");
    // A missing value starts as 0, and the call hands back what the function returns, here the 1
    // after the increment. The next function returns nothing, which is allowed too, and makes it 1
    // + 10 = 11.
    EXPECT_EQ(m.update<std::int64_t>(id, [](std::int64_t& v) { return ++v; }), 1);
    m.update<std::int64_t>(id, [](std::int64_t& v) { v += 10; });
    EXPECT_EQ(m.get_temp<std::int64_t>(id), 11);
    // A temporary value is not saved; a persisted one stays persisted through an update.
    m.insert_persisted<float>(id, 1.5f);
    // Doubles 1.5 to 3.0 and names no kind, so the entry must keep the one it was inserted with.
    // The text below holds this entry alone, as the 11 is temporary.
    m.update<float>(id, [](float& v) { v *= 2; });
    EXPECT_EQ(
        *m.save_text(), "{\"version\":1,\"entries\":[{\"id\":\"" + [&] {
            // Sixteen hex digits and the closing zero byte.
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(id.value()));
            return std::string(hex);
        }() + "\",\"type\":\"f32\",\"text\":\"3.0\"}]}");
}

TEST(Memory, CodecsReadBackWhatTheyWrote) {
    // The hard cases for a text form: both zeros, a fraction without an exact decimal, the largest
    // finite float, the smallest subnormal and the infinities.
    const float f32s[] = {0.0f,
                          -0.0f,
                          1.0f / 3.0f,
                          3.4028235e38f,
                          1e-45f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
    for (const float v : f32s) {
        const auto back = PersistCodec<float>::decode(PersistCodec<float>::encode(v));
        ASSERT_TRUE(back) << v;
        // Compares bits, because -0.0 == 0.0 would hide a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(v)) << v;
    }
    // For NaN only the kind of value has to survive, not its exact bits.
    EXPECT_TRUE(std::isnan(*PersistCodec<float>::decode(PersistCodec<float>::encode(std::nanf("")))));
    // Other spellings are not this memory's texts.
    for (const char* bad : {"", "NaN", "+1", "1.0f", "infinity", ".5", " 1", "1x"})
        EXPECT_FALSE(PersistCodec<float>::decode(bad)) << bad;
}

TEST(Memory, LoadedEntriesStayTextUntilTheirFirstPersistedRead) {
    Memory first;
    const Id lang = id_of("ulvar.language.selection");
    // A string and a float share this id on purpose: the saved text must keep two entries and give
    // each back to its own type.
    first.insert_persisted<std::string>(lang, "zh-CN");
    first.insert_persisted<float>(lang, 0.5f);
    first.insert_temp<float>(id_of("scratch"), 9.0f);  // not saved
    const std::string text = *first.save_text();

    Memory m;
    m.insert_temp<float>(id_of("scratch"), 1.0f);
    ASSERT_TRUE(m.load_text(text));
    EXPECT_FALSE(m.get_temp<std::string>(lang));           // still text
    EXPECT_EQ(m.get_temp<float>(id_of("scratch")), 1.0f);  // temporaries stay
    EXPECT_EQ(m.get_persisted<std::string>(lang), "zh-CN");
    EXPECT_EQ(m.get_temp<std::string>(lang), "zh-CN");  // now a value
    EXPECT_EQ(m.get_persisted<float>(lang), 0.5f);
    EXPECT_FALSE(m.get_persisted<std::string>(id_of("scratch")));  // a temporary float is no text
    // Reading has turned both entries into values, yet the saved text is the same as before, and
    // the temporary float is still left out.
    EXPECT_EQ(*m.save_text(), text);

    // An update of a value still held as text starts from the saved value.
    Memory fresh;
    ASSERT_TRUE(fresh.load_text(text));
    // Starts from the saved 0.5 and gives 1.5. Had the update overlooked the waiting text, it
    // would have begun at the default 0 and written 1.0.
    fresh.update<float>(lang, [](float& v) { v += 1.0f; });
    EXPECT_EQ(fresh.get_persisted<float>(lang), 1.5f);
    EXPECT_NE(fresh.save_text()->find("\"text\":\"1.5\""), std::string::npos);
}

TEST(Memory, UnknownAndUndecodableEntriesAreWrittenBackUnchanged) {
    const std::string text =
        "{\"version\":1,\"entries\":["
        "{\"id\":\"0000000000000001\",\"type\":\"f32\",\"text\":\"not a number\"},"
        "{\"id\":\"00000000000000ff\",\"type\":\"window-geometry\",\"text\":\"{\\\"w\\\":3}\"},"
        "{\"id\":\"abcdef0123456789\",\"type\":\"text\",\"text\":\"7\"}]}";
    Memory m;
    ASSERT_TRUE(m.load_text(text));
    // The failed read gives nothing, but the entry keeps its text. Dropping it here would lose the
    // setting at the next save.
    EXPECT_FALSE(m.get_persisted<float>(Id::from_raw(1)));
    EXPECT_EQ(m.get_persisted<std::string>(Id::from_raw(0xabcdef0123456789)), "7");
    EXPECT_EQ(*m.save_text(), text);
    // Save, load, save gives the same text.
    Memory again;
    ASSERT_TRUE(again.load_text(*m.save_text()));
    EXPECT_EQ(*again.save_text(), text);
}

TEST(Memory, BadTextLeavesTheMemoryUnchanged) {
    struct Case {
        std::string text;
        MemoryTextError::Kind kind;
        std::string message;
    };
    // Valid on its own. One of the cases below puts it in the list twice, which makes it a
    // duplicate.
    const std::string entry = "{\"id\":\"0000000000000001\",\"type\":\"u8\",\"text\":\"1\"}";
    // The column is where the reader notices the fault. In the duplicate case the list opens at
    // column 24, each entry has 48 characters and a comma lies between them, so the second ends at
    // 24 + 48 + 1 + 48 = 121. A version given as the string "1" counts as unsupported, not as bad
    // JSON. The last text is one byte over the limit.
    const Case cases[] = {
        {"{\"version\":1,", MemoryTextError::Kind::Json, "EOF while parsing an object at line 1 column 13"},
        {"{\"version\":2,\"entries\":[]}", MemoryTextError::Kind::UnsupportedVersion, "unsupported gui memory version"},
        {"{\"version\":\"1\",\"entries\":[]}", MemoryTextError::Kind::UnsupportedVersion,
         "unsupported gui memory version"},
        {"[]", MemoryTextError::Kind::Json, "gui memory text must be an object at line 1 column 2"},
        {"{\"version\":1}", MemoryTextError::Kind::Json, "missing field `entries` at line 1 column 13"},
        {"{\"version\":1,\"entries\":[{\"id\":\"1\",\"type\":\"u8\",\"text\":\"1\"}]}", MemoryTextError::Kind::Json,
         "`id` must be 16 lower-case hex digits, not all zero at line 1 column 33"},
        {"{\"version\":1,\"entries\":[{\"id\":\"0000000000000001\",\"type\":\"u8\"}]}", MemoryTextError::Kind::Json,
         "missing field `text` at line 1 column 61"},
        {"{\"version\":1,\"entries\":[" + entry + "," + entry + "]}", MemoryTextError::Kind::Json,
         "duplicate gui memory entry at line 1 column 121"},
        {std::string(kMaxMemoryText + 1, ' '), MemoryTextError::Kind::TooLarge, "gui memory text exceeds 16 MiB"},
    };
    for (const Case& c : cases) {
        Memory m;
        m.insert_persisted<float>(Id::from_raw(5), 5.0f);
        // Taken before the bad load, so the comparison at the end shows that a load takes effect
        // completely or not at all.
        const std::string before = *m.save_text();
        const auto result = m.load_text(c.text);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().kind(), c.kind) << c.message;
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(*m.save_text(), before);
    }
}

TEST(Memory, UsingTheMemoryInsideAnUpdateStops) {
    Memory m;
    const Id id = id_of("x");
    // The update holds the lock while its function runs, so a call back into the same memory stops
    // the process with a message instead of waiting for itself. The death test runs this in a
    // child process, and the other tests go on.
    EXPECT_DEATH(m.update<int>(id, [&](int&) { (void)m.get_temp<int>(id); }),
                 "gui memory used again while its lock is held");
}

TEST(MemoryConcurrent, ReadModifyWriteLosesNoUpdate) {
    Memory m;
    const Id id = id_of("counter");
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // Reading and writing happen under one lock. With a separate get and insert, two
                // threads could both read 7 and both write 8, and the total would fall short of 8
                // × 5000 = 40000.
                m.update<std::int64_t>(id, [](std::int64_t& v) { ++v; });
                (void)m.get_temp<std::int64_t>(id);
            }
        });
    }
    // All threads must be done before the total is read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(m.get_temp<std::int64_t>(id), kThreads * kEach);
}

}  // namespace
}  // namespace orrin::ulvar::gui
