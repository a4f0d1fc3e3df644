// Any "create.json" bytes: the record either fails to parse or reads every
// key, and each digest lookup agrees with the text it found; a key's value is
// text exactly when the lookup finds one. Nothing is read from disk: a record
// names no path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::vale::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = CreateRecord::parse(text);
    if (!record) return 0;
    constexpr std::string_view artifact = "stored bytes";
    const std::string digest = orrin::service::sha256_hex(artifact);
    for (const std::string_view key :
         {"factory", "frames", "pcm_sha256", "patch_sha256", "quality", "rate", "pid", ""}) {
        const RecordValue value = record->value(key);
        const auto found = record->text(key);
        orrin::check(found.has_value() == std::holds_alternative<std::string>(value), "text exactly when a string");
        if (found) orrin::check(*found == std::get<std::string>(value), "the same text both ways");
        const bool matches = record->digest_matches(key, artifact);
        orrin::check(matches == (found && *found == digest), "a digest matches only its own text");
        orrin::check(record->check_digest(key, artifact, "changed").has_value() == matches, "check agrees");
    }
    return 0;
}
