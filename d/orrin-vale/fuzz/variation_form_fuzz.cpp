// Any bytes as the variation form: seed, amount, count, then rows of minimum
// and maximum, separated by NUL. The parse gives a request or one of its
// texts; a request keeps the varied rows in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nul_fields.hpp"
#include "orrin/vale/state/variation_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orrin::vale::fuzz::require;
    using orrin::vale::fuzz::take_field;
    using namespace orrin::vale::app;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    VariationForm form;
    form.seed = take_field(text);
    form.amount = take_field(text);
    form.candidates = take_field(text);
    std::size_t varied = 0;
    for (std::uint32_t i = 0; !text.empty() && i < 256; ++i) {
        VariationControlRow row;
        row.label = "#" + std::to_string(i);
        row.key.node.value = i;
        row.vary = i % 3 != 2;
        row.minimum = take_field(text);
        row.maximum = take_field(text);
        varied += row.vary ? 1 : 0;
        form.rows.push_back(std::move(row));
    }
    auto parsed = form.parse_request(48000);
    if (!parsed) {
        const std::string& e = parsed.error();
        require(e == "Seed must be an unsigned 64-bit integer" || e == "Amount must be a number within 0..1" ||
                e == "Candidate count must be within 1..8" || e.ends_with(": minimum must be a physical number") ||
                e.ends_with(": maximum must be a physical number"));
        return 0;
    }
    require(parsed->targets.size() == varied && parsed->sample_rate == 48000 && parsed->version == 1);
    return 0;
}
