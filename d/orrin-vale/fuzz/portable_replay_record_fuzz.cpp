// Any "create.json" bytes against a portable folder's two presets, up to the
// replay's digest stage (nothing is decoded or rendered): the stage passes
// exactly when the rate fits 32 bits and the record names both presets'
// digests and their recipe's kind and digest, and a refusal is one of the
// stage's own texts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_portable.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::vale::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The folder's presets: the seeds name their digests and their recipe's.
    constexpr std::string_view source = R"({"version":1,"recipe":{"shape":"later"}})";
    constexpr std::string_view edited = R"({"version":1,"recipe":{"shape":"later"},"patch":{}})";
    constexpr std::string_view recipe = R"({"shape":"later"})";
    const auto record = CreateRecord::parse(text);
    if (!record) return 0;

    const auto rate = portable_replay_rate(*record);
    const RecordValue raw = record->value("rate");
    const auto* whole = std::get_if<std::uint64_t>(&raw);
    orrin::check(rate.has_value() == (whole != nullptr && *whole <= 0xffff'ffffu), "only a 32-bit rate passes");
    if (rate) {
        orrin::check(*rate == *whole, "the rate is read whole");
    } else {
        orrin::check(rate.error().message() == kPortableMissingRate, "the rate stage's text");
    }

    const bool same_recipe = record->text("recipe_kind") == std::optional<std::string_view>("variation") &&
                             record->digest_matches("recipe_sha256", recipe);
    for (const auto& [key, bytes] : {std::pair{"source_sha256", source}, std::pair{"edited_sha256", edited}}) {
        const auto checked = check_portable_preset_record(*record, key, bytes);
        const bool named = record->digest_matches(key, bytes);
        orrin::check(checked.has_value() == (named && same_recipe), "passes exactly when everything is named");
        if (!checked) {
            const std::string_view expected = named ? kPortableRecipeChanged : kPortablePresetChanged;
            orrin::check(checked.error().message() == expected, "the stage's own text, digest first");
        }
    }
    return 0;
}
