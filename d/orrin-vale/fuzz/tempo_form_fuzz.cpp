// Any bytes as a tempo form: the first line the sampling interval, each
// further line a row of beat and tempo separated by a tab. The form gives a
// map or a refusal text, never stops; a map written back into a form builds
// the same map again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/vale/state/tempo_form.hpp"

namespace {

using namespace orrin::vale::app;

void require(bool holds) {
    if (!holds) std::abort();
}

TempoForm form_of(std::string_view text) {
    TempoForm form;
    form.enabled = true;
    form.rows.clear();
    const std::size_t first = text.find('\n');
    form.interval = std::string(text.substr(0, first));
    if (first == std::string_view::npos) return form;
    text.remove_prefix(first + 1);
    while (!text.empty() && form.rows.size() < 8192) {
        const std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(text.size(), line.size() + 1));
        const std::size_t tab = line.find('\t');
        TempoRow row;
        row.beat = std::string(line.substr(0, tab));
        row.tempo = tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
        row.curve = static_cast<std::uint8_t>(line.size() % 3);
        form.rows.push_back(std::move(row));
    }
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TempoForm form = form_of(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto built = build_tempo_map(form);
    if (!built) {
        require(!built.error().empty());
        return 0;
    }
    require(built->has_value());
    require((*built)->validate().has_value());
    TempoForm again = tempo_form_from_document(*built);
    const auto rebuilt = build_tempo_map(again);
    require(rebuilt && *rebuilt == *built);
    return 0;
}
