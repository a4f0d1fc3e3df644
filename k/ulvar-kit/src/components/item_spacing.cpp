#include "item_spacing.hpp"

#include <array>
#include <cstddef>
#include <memory>

namespace orrin::ulvar::kit {

namespace {

struct Entry {
    std::shared_ptr<const gui::Style> base;  // held so its address is not reused
    gui::Vec2 spacing;
    std::shared_ptr<const gui::Style> derived;
};

}  // namespace

void set_item_spacing_cached(gui::Ui& ui, gui::Vec2 spacing) {
    if (ui.spacing().item_spacing == spacing) return;
    // GUI thread only; a handful of spacings of a handful of styles.
    thread_local std::array<Entry, 16> cache;
    thread_local std::size_t next = 0;
    const std::shared_ptr<const gui::Style>& base = ui.style_ptr();
    for (const Entry& e : cache) {
        if (e.base == base && e.spacing == spacing) {
            ui.set_style(e.derived);
            return;
        }
    }
    auto copy = std::make_shared<gui::Style>(*base);
    copy->spacing.item_spacing = spacing;
    Entry& slot = cache[next];
    next = (next + 1) % cache.size();
    slot = {base, spacing, copy};
    ui.set_style(std::move(copy));
}

}  // namespace orrin::ulvar::kit
