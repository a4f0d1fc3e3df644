/*
 * Checks that exceptions stop at the plug-in's host-facing calls, and what they leave behind. Some
 * tests drive a sample object through its interface table, setting throw_next so that a call
 * throws inside the guard; others use the guard and PoisonLock directly. A guarded throw becomes a
 * fallback answer, and one that unwinds a lock's holder also poisons the lock. The sample object
 * counts its destruction, so a final release shows that no reference was leaked on the way.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "orrin/plugin/testing/host_abi.hpp"
#include "sample_object.hpp"

namespace orrin::plugin {
namespace {

namespace host = testing::host;

TEST(PanicGuard, AThrowingBodyAnswersItsFallbackAndUndoesItsBookkeeping) {
    std::atomic<int> destroyed{0};
    auto* block = sample::Object::create(&destroyed);
    auto* connection = reinterpret_cast<host::IConnectionPoint*>(&block->tables[2]);
    host::IConnectionPoint* peer = connection;

    EXPECT_EQ(connection->connect(peer), host::kResultOk);
    EXPECT_EQ(block->data.peers, 1);
    block->data.throw_next = true;
    EXPECT_EQ(connection->connect(peer), host::kResultFalse);
    EXPECT_EQ(block->data.peers, 1);  // the second peer's count was taken back
    EXPECT_EQ(connection->connect(nullptr), host::kInvalidArgument);
    EXPECT_EQ(connection->disconnect(peer), host::kResultOk);
    EXPECT_EQ(block->data.peers, 0);
    connection->release();
    EXPECT_EQ(destroyed.load(), 1);
}

// The fallback has the type of the call's answer: a result code, an integer, or nothing for
// guarded_call. Throwing the plain int 7 shows that catching std::exception alone would not do,
// and a body that returns normally has its own answer passed through.
TEST(PanicGuard, FallbacksOfEachShape) {
    EXPECT_EQ(guarded(vst::kResultFalse, []() -> vst::tresult { throw std::bad_alloc(); }), vst::kResultFalse);
    EXPECT_EQ(guarded(std::uint32_t{0}, []() -> std::uint32_t { throw 7; }), 0u);
    EXPECT_EQ(guarded(vst::kResultFalse, [] { return vst::kInvalidArgument; }), vst::kInvalidArgument);
    bool ran = false;
    guarded_call([&] {
        ran = true;
        throw std::logic_error("x");
    });
    EXPECT_TRUE(ran);
}

TEST(PoisonLock, AHolderThatUnwindsLeavesItPoisonedForGood) {
    std::atomic<int> destroyed{0};
    auto* block = sample::Object::create(&destroyed);
    auto* connection = reinterpret_cast<host::IConnectionPoint*>(&block->tables[2]);

    EXPECT_EQ(connection->notify(nullptr), host::kResultOk);
    block->data.throw_next = true;
    EXPECT_EQ(connection->notify(nullptr), host::kResultFalse);
    EXPECT_TRUE(block->data.messages.poisoned());
    // Every later taker is refused with the lock's message, the throw long past.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(connection->notify(nullptr), host::kResultFalse);
        auto taken = block->data.messages.lock();
        ASSERT_FALSE(taken.has_value());
        EXPECT_EQ(taken.error().kind(), LockErrorKind::poisoned);
        EXPECT_EQ(taken.error().message(), "sample message lock poisoned");
        auto tried = block->data.messages.try_lock();
        ASSERT_FALSE(tried.has_value());
        EXPECT_EQ(tried.error().message(), "sample message lock poisoned");
    }
    connection->release();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(PoisonLock, AnOrdinaryReleaseKeepsItUsable) {
    PoisonLock<int> lock("test lock", 3);
    {
        auto held = lock.lock();
        ASSERT_TRUE(held.has_value());
        **held += 1;
    }
    // An exception already in flight when the lock was taken does not poison it.
    try {
        // The destructor runs while throw 1 unwinds, so the lock is taken and released with an
        // exception already in flight. A release that asked only whether one is in flight would
        // poison it. The value goes 3, 4, then 5, which shows that the destructor did get the
        // lock.
        struct Unwinding {
            PoisonLock<int>& lock;
            ~Unwinding() {
                auto held = lock.lock();
                if (held) **held += 1;
            }
        } unwinding{lock};
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(lock.poisoned());
    auto held = lock.try_lock();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(**held, 5);
}

TEST(PoisonLockConcurrent, TryLockAnswersBusyWhileAnotherThreadHoldsIt) {
    PoisonLock<int> lock("runtime lock", 0);
    auto held = lock.lock();
    ASSERT_TRUE(held.has_value());
    // The main thread keeps its guard until after the join, so the answer is busy on every run,
    // whatever the scheduling.
    std::thread other([&] {
        auto tried = lock.try_lock();
        ASSERT_FALSE(tried.has_value());
        EXPECT_EQ(tried.error().kind(), LockErrorKind::busy);
    });
    other.join();
}

}  // namespace
}  // namespace orrin::plugin
