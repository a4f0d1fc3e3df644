// Any bytes are a store or an error; a store's text reads back as the same store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/ulvar/shell/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orrin::ulvar::shell::Store;
    auto store = Store::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!store) return 0;
    auto again = Store::parse(store->to_text());
    if (!again || !(*again == *store)) std::abort();
    return 0;
}
