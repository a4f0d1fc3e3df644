// The kit's widget ids, derived only from the core's three fixed-key hashes,
// so they are the same in every frame, run and build.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::kit {

// S(n, text): the id salt of a child region (the search field's "edit").
gui::Id hash_str(std::uint64_t n, std::string_view text);
// C(parent, S(v)).
gui::Id id_with(gui::Id parent, std::uint64_t v);
// C(parent, S(text, v)).
gui::Id id_with_str(gui::Id parent, std::string_view text, std::uint64_t v);
// A widget's sub-part ("hover", "focus"): C(id, S(text)).
gui::Id part_id(gui::Id id, std::string_view text);

}  // namespace orrin::ulvar::kit
