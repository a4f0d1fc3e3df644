/*
 * Checks preset metadata before it is stored, read or written, and reports the first broken rule
 * as a message. Sizes are counted in bytes, not characters.
 */
#include "orrin/sound_design/preset/document/metadata.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "orrin/base/unicode/case.hpp"
#include "orrin/base/white_space.hpp"

namespace orrin::sound_design {

namespace {

bool only_white_space(std::string_view text) noexcept { return trim_white_space(text).empty(); }

// Category Cc: U+0000..U+001F and U+007F..U+009F.
bool has_control(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        // In UTF-8 the second control range is the byte C2 followed by 80 to 9F, so U+0085 arrives
        // as C2 85. Testing single bytes above 7F instead would refuse ordinary accented letters.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace

Status<PresetError> validate_metadata(const Metadata& metadata) {
    if (metadata.title.empty() || only_white_space(metadata.title) || metadata.title.size() > kMaxTitleBytes) {
        return fail(PresetError::message("title must be nonempty and at most 512 UTF-8 bytes"));
    }
    if (metadata.description.size() > kMaxMetadataDescriptionBytes || metadata.tags.size() > kMaxTags) {
        return fail(PresetError::message("description or tag count exceeds its limit"));
    }
    std::unordered_set<std::string> seen;
    for (const std::string& tag : metadata.tags) {
        // The insert comes last, so only well-formed tags are remembered. "Lead" and "lead" share
        // one lower-case form, so the second is refused.
        if (tag.empty() || only_white_space(tag) || tag.size() > kMaxTagBytes ||
            !seen.insert(unicode::lower_case(tag)).second) {
            return fail(
                PresetError::message("tags must be nonempty, unique ignoring case, and at most 128 UTF-8 bytes"));
        }
    }
    // The description is not tested, so it may hold line breaks.
    if (has_control(metadata.title) || std::any_of(metadata.tags.begin(), metadata.tags.end(), has_control)) {
        return fail(PresetError::message("title and tags cannot contain control characters"));
    }
    return {};
}

}  // namespace orrin::sound_design
