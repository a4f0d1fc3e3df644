// Reads arbitrary bytes as a saved creation recipe and, when it reads, turns
// its request into a brief without compiling anything. A record writes and
// reads back equal; every refusal carries a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/sound_design/preset/recipe/creation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::sound_design;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto recipe = read_creation_recipe(text);
    if (!recipe) {
        if (recipe.error().message().empty()) std::abort();
        return 0;
    }
    if (const auto brief = interpret_creation_request(recipe->request); !brief && brief.error().message().empty()) {
        std::abort();
    }
    orrin::json::Writer writer(orrin::json::Layout::Compact);
    // The reader admits only indexed names within their bound, so the write succeeds.
    if (!write_creation_recipe(writer, *recipe)) std::abort();
    const auto once = std::move(writer).finish();
    if (!once) std::abort();
    const auto back = read_creation_recipe(*once);
    if (!back) std::abort();
    orrin::json::Writer again(orrin::json::Layout::Compact);
    if (!write_creation_recipe(again, *back)) std::abort();
    const auto twice = std::move(again).finish();
    if (!twice || *twice != *once) std::abort();
    return 0;
}
