#include "orrin/sync/channel/owned/one_slot.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace orrin::sync {
namespace {

using namespace std::chrono_literals;

TEST(OneSlotChannel, OneValueIsTakenOnceAndWhatNobodyTakesIsDropped) {
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    {
        auto [sender, receiver] = one_slot_channel<std::shared_ptr<int>>();
        EXPECT_FALSE(receiver.receive_for(1ms)) << "nothing sent yet";
        sender.send(first);
        sender.send(second);  // one already waits: dropped on the sending side
        EXPECT_EQ(second.use_count(), 1);
        auto got = receiver.receive_for(0ms);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, first);
        EXPECT_FALSE(receiver.receive_for(1ms)) << "taken once";
    }
    EXPECT_EQ(first.use_count(), 1);
    {
        // Unclaimed when the receiver goes: released with it.
        auto [sender, receiver] = one_slot_channel<std::shared_ptr<int>>();
        sender.send(first);
        { auto gone = std::move(receiver); }
        EXPECT_EQ(first.use_count(), 1);
        sender.send(second);  // the receiver is gone
        EXPECT_EQ(second.use_count(), 1);
    }
    {
        // A sender dropped, or replaced, without sending ends the wait at once.
        auto [sender, receiver] = one_slot_channel<std::shared_ptr<int>>();
        auto [other, unused] = one_slot_channel<std::shared_ptr<int>>();
        other = std::move(sender);
        EXPECT_FALSE(unused.receive_for(60s)) << "replaced";
        { auto gone = std::move(other); }
        EXPECT_FALSE(receiver.receive_for(60s)) << "dropped";
    }
}

}  // namespace
}  // namespace orrin::sync
