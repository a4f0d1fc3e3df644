/*
 * Builds GUI ids from salted text and numbers: hash_str makes one without a parent, while the
 * others derive a child, so equal inputs under different parents stay distinguishable.
 */
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace orrin::ulvar::kit {

gui::Id hash_str(std::uint64_t n, std::string_view text) { return gui::Id::from_raw(gui::salt(n, text)); }

gui::Id id_with(gui::Id parent, std::uint64_t v) { return gui::child_id(parent, gui::salt(v)); }

gui::Id id_with_str(gui::Id parent, std::string_view text, std::uint64_t v) {
    return gui::child_id(parent, gui::salt(text, v));
}

gui::Id part_id(gui::Id id, std::string_view text) { return gui::child_id(id, gui::salt(text)); }

}  // namespace orrin::ulvar::kit
