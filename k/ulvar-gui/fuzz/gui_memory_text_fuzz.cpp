// Any bytes load as a memory or fail with one error that leaves it unchanged;
// a loaded memory saves, reloads and saves to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/memory.hpp"

using orrin::ulvar::gui::Id;
using orrin::ulvar::gui::Memory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Memory memory;
    memory.insert_persisted<float>(Id::from_raw(3), 1.5f);
    const std::string before = *memory.save_text();
    if (!memory.load_text(text)) {
        orrin::check(*memory.save_text() == before, "a failed load changed the memory");
        return 0;
    }
    // Decode what decodes; the rest stays text.
    (void)memory.get_persisted<float>(Id::from_raw(1));
    (void)memory.get_persisted<std::string>(Id::from_raw(1));
    const auto first = memory.save_text();
    orrin::check(first.has_value(), "a loaded memory did not save");
    Memory again;
    orrin::check(again.load_text(*first).has_value(), "a saved memory did not load");
    orrin::check(*again.save_text() == *first, "save, load, save changed the text");
    return 0;
}
