// The object model as a host meets it: the sample object is called only
// through the kit's C++ interface classes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "sample_object.hpp"

namespace orrin::plugin {
namespace {

namespace host = testing::host;

// The sample as the host holds it, through each of its tables.
struct Held {
    // Declared before block because members are initialized in declaration order, and create is
    // handed this counter's address. The tests see it go from 0 to 1 on the last release, so it
    // has to outlive the object. Held has no destructor that releases, so each test gives back the
    // creator's reference itself.
    std::atomic<int> destroyed{0};
    sample::Object::Block* block = sample::Object::create(&destroyed);
    // An interface pointer here is the address of one slot in tables, not of the block. A C++
    // virtual call reads its table pointer from the first word of the object, and that word is the
    // slot itself.
    host::ITimerHandler* timer = reinterpret_cast<host::ITimerHandler*>(&block->tables[0]);
    host::IEventHandler* event = reinterpret_cast<host::IEventHandler*>(&block->tables[1]);
    host::IConnectionPoint* connection = reinterpret_cast<host::IConnectionPoint*>(&block->tables[2]);
};

std::int64_t count(const Held& held) { return held.block->count.load(); }

TEST(ObjectModel, TheBlockHoldsTheTablePointersThenTheCountThenTheData) {
    Held held;
    const auto* start = reinterpret_cast<const char*>(held.block);
    // With 8-byte pointers the three table slots fill bytes 0 to 23, the count starts at byte 24
    // and the data at byte 32.
    EXPECT_EQ(reinterpret_cast<const char*>(&held.block->count) - start, 3 * 8);
    EXPECT_EQ(reinterpret_cast<const char*>(&held.block->data) - start, 4 * 8);
    EXPECT_EQ(held.block->tables[0], &sample::kTimerTable);
    EXPECT_EQ(held.block->tables[2], &sample::kConnectionTable);
    EXPECT_EQ(held.block->count.load(), 1);  // the creator's reference
    held.timer->release();
}

TEST(ObjectModel, EveryTableGivesTheSameAnswersAndSharesOneCount) {
    Held held;
    host::FUnknown* tables[] = {held.timer, held.event, held.connection};
    struct Expected {
        const host::Uid& iid;
        void* pointer;
    };
    // FUnknown is answered with the timer pointer whichever table is asked, so a host can compare
    // FUnknown pointers to learn whether two interfaces belong to one object.
    const Expected answers[] = {
        {host::uid::FUnknown, held.timer},
        {host::uid::ITimerHandler, held.timer},
        {host::uid::IEventHandler, held.event},
        {host::uid::IConnectionPoint, held.connection},
    };
    std::int64_t expected_count = 1;
    for (host::FUnknown* table : tables) {
        for (const Expected& e : answers) {
            void* out = nullptr;
            ASSERT_EQ(table->queryInterface(host::bytes(e.iid), &out), host::kResultOk);
            EXPECT_EQ(out, e.pointer);
            // Each successful query adds one reference. Three tables times four identifiers make
            // 12, so the expected count ends at 13.
            EXPECT_EQ(count(held), ++expected_count);
        }
    }
    // addRef and release through any table move the one count.
    EXPECT_EQ(held.event->addRef(), static_cast<std::uint32_t>(expected_count + 1));
    EXPECT_EQ(held.connection->release(), static_cast<std::uint32_t>(expected_count));
    while (expected_count > 1) {
        // The count picks the table: 13 % 3 takes event, 12 takes timer, 11 takes connection, and
        // so on. Twelve releases spread over all three tables leave the creator's reference.
        tables[expected_count % 3]->release();
        --expected_count;
    }
    EXPECT_EQ(count(held), 1);
    EXPECT_EQ(held.destroyed.load(), 0);
    // The methods reach the same data from their own table.
    held.timer->onTimer();
    held.event->onFDIsSet(7);
    EXPECT_EQ(held.block->data.timer_calls, 1);
    EXPECT_EQ(held.block->data.last_fd, 7);
    // This release ends the object, so block must not be read after it; only the counter in Held
    // is.
    EXPECT_EQ(held.connection->release(), 0u);
    EXPECT_EQ(held.destroyed.load(), 1);
}

TEST(ObjectModel, RefusedAndMalformedQueries) {
    Held held;
    const host::Uid* refused[] = {&host::uid::IPluginFactory3, &host::uid::IEditController2, &host::uid::IPluginBase,
                                  &host::uid::IAudioProcessor, &host::uid::PrivateEditor};
    for (const host::Uid* iid : refused) {
        // Starts non-null, so a null afterwards shows that the refused query cleared it.
        void* out = &held;
        EXPECT_EQ(held.connection->queryInterface(host::bytes(*iid), &out), host::kNoInterface);
        EXPECT_EQ(out, nullptr);
    }
    // A null result: nothing is written and the count is untouched.
    EXPECT_EQ(held.timer->queryInterface(host::bytes(host::uid::ITimerHandler), nullptr), host::kInvalidArgument);
    // A null identifier: the result is cleared first.
    void* out = &held;
    EXPECT_EQ(held.event->queryInterface(nullptr, &out), host::kInvalidArgument);
    EXPECT_EQ(out, nullptr);
    // One byte off is another identifier.
    unsigned char near[16];
    std::memcpy(near, host::uid::IEventHandler, 16);
    // The first 15 bytes still match, so a comparison that stops short of 16 would accept this
    // one.
    near[15] ^= 1;
    out = &held;
    EXPECT_EQ(held.timer->queryInterface(reinterpret_cast<const char*>(near), &out), host::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count(held), 1);
    EXPECT_EQ(held.timer->release(), 0u);
    EXPECT_EQ(held.destroyed.load(), 1);
}

TEST(ObjectModel, CountsReturnTheirLow32Bits) {
    Held held;
    // 2^32 + 5 needs more than 32 bits: addRef makes it 2^32 + 6 and returns 6, and release goes
    // back and returns 5.
    held.block->count.store((std::int64_t{1} << 32) + 5);
    EXPECT_EQ(held.timer->addRef(), 6u);
    EXPECT_EQ(held.timer->release(), 5u);
    // Without this reset the next release would leave more than 2^32 references and the object
    // would not be destroyed.
    held.block->count.store(1);
    held.timer->release();
    EXPECT_EQ(held.destroyed.load(), 1);
}

TEST(ObjectModel, SteadyReferencesAndQueriesAllocateNothing) {
    Held held;
    {
        // Opened after create and closed before the last release, so building and destroying the
        // object are not counted.
        orrin::testing::AllocationGuard guard;
        for (int i = 0; i < 1000; ++i) {
            void* out = nullptr;
            held.event->queryInterface(host::bytes(host::uid::IConnectionPoint), &out);
            held.timer->addRef();
            // Each pass takes two references, by the query and by addRef, and gives both back, so
            // the count stands at 1 again.
            static_cast<host::FUnknown*>(out)->release();
            held.connection->release();
        }
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    held.timer->release();
}

TEST(ObjectModelConcurrent, ReferencePairsFromEightThreadsEndAtTheStartCount) {
    Held held;
    host::FUnknown* tables[] = {held.timer, held.event, held.connection};
    held.timer->addRef();  // start count 2: no thread can reach zero
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            host::FUnknown* table = tables[t % 3];
            for (int i = 0; i < 100000; ++i) {
                table->addRef();
                table->release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(count(held), 2);
    EXPECT_EQ(held.destroyed.load(), 0);
    held.event->release();
    EXPECT_EQ(held.connection->release(), 0u);
    EXPECT_EQ(held.destroyed.load(), 1);
}

}  // namespace
}  // namespace orrin::plugin
