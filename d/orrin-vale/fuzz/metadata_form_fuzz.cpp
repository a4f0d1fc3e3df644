// Any bytes as the metadata form: title, notes and tags separated by NUL.
// The form gives metadata that passes the preset rules, or a refusal text;
// the tags are never blank and never hold a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nul_fields.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orrin::vale::fuzz::require;
    using orrin::vale::fuzz::take_field;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    orrin::vale::app::SoundMetadataForm form;
    form.title = take_field(text);
    form.notes = take_field(text);
    form.tags = take_field(text);
    form.favorite = size % 2 == 1;
    auto metadata = form.to_metadata();
    if (!metadata) {
        require(!metadata.error().empty());
        return 0;
    }
    require(orrin::sound_design::validate_metadata(*metadata).has_value());
    require(metadata->title == form.title && metadata->favorite == form.favorite);
    for (const auto& tag : metadata->tags) require(!tag.empty() && tag.find('\n') == std::string::npos);
    return 0;
}
