/*
 * Checks the per-frame list through which tests and panels find drawn widgets by name. One test
 * covers order, duplicates and reuse after clear(); the other shows that a repeated frame needs no
 * new memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

// Sets only the id and `rect`; the first test still expects an entry's `interact_rect` to equal
// its `rect`.
gui::Response response(std::uint64_t id, float x) {
    gui::Response r;
    r.id = gui::Id::from_raw(id);
    r.rect = gui::Rect{{x, 0.0f}, {x + 10.0f, 20.0f}};
    return r;
}

TEST(NamedElementList, RecordsInOrderFindsTheFirstOfANameAndClearsForTheNextFrame) {
    NamedElementList list;
    list.record("graph-node:1", response(11, 0.0f));
    list.record_owned(std::string("graph-cable:0"), response(12, 10.0f));
    const gui::Rect painted{{5.0f, 5.0f}, {6.0f, 7.0f}};
    list.record_rect("effects-swap-target", gui::Id::from_raw(13), painted);
    // A repeated name is kept as a fourth entry, but find() must go on returning the first, id 11
    // and not 14.
    list.record("graph-node:1", response(14, 30.0f));

    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.entries()[1].name, "graph-cable:0");
    EXPECT_EQ(list.entries()[1].rect, list.entries()[1].interact_rect);
    EXPECT_EQ(list.entries()[2].rect, painted);
    EXPECT_EQ(list.entries()[2].interact_rect, painted);
    ASSERT_NE(list.find("graph-node:1"), nullptr);
    EXPECT_EQ(list.find("graph-node:1")->id, gui::Id::from_raw(11));
    // Only whole names match, not a prefix.
    EXPECT_EQ(list.find("graph-node"), nullptr);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.find("graph-node:1"), nullptr);
    list.record("sound-macro-viewport", response(20, 0.0f));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.entries()[0].name, "sound-macro-viewport");
    EXPECT_EQ(list.entries()[0].id, gui::Id::from_raw(20));
}

TEST(NamedElementList, AFrameLikeThePreviousOneAllocatesNothing) {
    std::vector<std::string> names;
    // Names of 32 characters or more exceed the usual inline string buffers, so storing them
    // afresh would allocate.
    for (int i = 0; i < 200; ++i) names.push_back("module-inspector-parameter-row:" + std::to_string(i));
    NamedElementList list;
    const auto frame = [&] {
        list.clear();
        for (const std::string& name : names) list.record(name, response(1, 0.0f));
    };
    frame();
    // The first frame has grown the storage; the guard watches only the second.
    orrin::testing::AllocationGuard guard;
    frame();
    EXPECT_EQ(list.size(), names.size());
}

}  // namespace
}  // namespace orrin::vale::workbench
