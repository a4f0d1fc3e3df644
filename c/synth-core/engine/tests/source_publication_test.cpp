/*
 * Builds one publication from shared program handles and a 16-byte request, then checks that both
 * are stored unchanged and that it comes with a freshly zeroed status.
 */
#include <gtest/gtest.h>

#include <memory>

#include "orrin/synth/output/publication.hpp"

namespace orrin::synth {
namespace {

TEST(SourcePublication, TakesTheHandlesOverAndStartsItsStatusAtZero) {
    // Source programs stay opaque here; an aliasing handle stands in for one.
    auto owner = std::make_shared<int>(7);
    // The handle shares the int's reference count but carries a pointer of another type, which is
    // compared here and not dereferenced.
    const std::shared_ptr<const SourceProgram> program(owner, reinterpret_cast<const SourceProgram*>(owner.get()));
    const std::array<std::uint8_t, 16> request{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const long before = owner.use_count();
    SourcePublication publication({program, nullptr, program}, request);
    EXPECT_EQ(publication.programs[0], program);
    EXPECT_EQ(publication.programs[1], nullptr);
    // The two non-null handles hold one reference each and the null one adds none.
    EXPECT_EQ(owner.use_count(), before + 2);
    EXPECT_EQ(publication.request, request);
    ASSERT_TRUE(publication.status);
    EXPECT_EQ(publication.status->generation.load(), 0u);
    for (const auto& word : publication.status->cursor) EXPECT_EQ(word.load(), 0u);
    EXPECT_FALSE(publication.status->running.load());
    EXPECT_EQ(publication.status->fault.load(), SourceProgramStatus::Fault::None);
}

}  // namespace
}  // namespace orrin::synth
