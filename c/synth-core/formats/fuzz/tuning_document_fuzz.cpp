// Arbitrary bytes as a standalone tuning document: whatever reads writes back
// to a text that reads as the same tuning and writes the same text again, and
// preparing either gives the same key table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "orrin/synth/modular/patch/tuning.hpp"
#include "orrin/synth/modular/patch/tuning_json.hpp"
#include "orrin/synth/tuning/model.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto spec = parse_tuning_document(text);
    if (!spec) return 0;
    const auto written = tuning_document_to_json(*spec);
    if (!written) std::abort();  // numbers read from JSON are finite, so they always write
    const auto back = parse_tuning_document(*written);
    if (!back || !(*back == *spec)) std::abort();
    const auto again = tuning_document_to_json(*back);
    if (!again || *again != *written) std::abort();

    const auto prepared = tuning::PreparedTuning::prepare(*spec);
    const auto prepared_back = tuning::PreparedTuning::prepare(*back);
    if (prepared.has_value() != prepared_back.has_value()) std::abort();
    if (prepared) {
        if (std::memcmp(prepared->key_hz.data(), prepared_back->key_hz.data(), sizeof(prepared->key_hz)) != 0 ||
            prepared->reference_key != prepared_back->reference_key) {
            std::abort();
        }
        if (const auto reference = reference_frequency(*spec); !reference || *reference != prepared->reference_hz) {
            std::abort();
        }
    }
    return 0;
}
