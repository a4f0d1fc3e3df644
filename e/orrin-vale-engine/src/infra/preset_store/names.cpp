/*
 * Decides whether a preset file name is acceptable, and gives the text for a refusal. The form and
 * characters are checked first, and only a name that passes is reduced to its stem and compared
 * with the Windows device names. A name with both faults is therefore reported as Invalid.
 */
#include "orrin/infra/preset_store/names.hpp"

#include <algorithm>
#include <array>

#include "orrin/base/utf8.hpp"
#include "orrin/base/white_space.hpp"

namespace orrin::infra {
namespace {

bool forbidden_ascii(unsigned char c) {
    constexpr std::string_view kForbidden = "/\\:<>\"|?*";
    return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Every character decodes and none is a control (C0, DEL, C1) or forbidden.
bool plain_characters(std::string_view name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* const end = p + name.size();
    while (p < end) {
        if (*p < 0x80) {
            if (forbidden_ascii(*p)) return false;
            ++p;
            continue;
        }
        // A length of zero means the bytes do not decode. Otherwise the whole sequence is skipped
        // at once.
        const std::size_t length = utf8_sequence(p, end);
        if (length == 0) return false;
        // U+0080 to U+009F are C2 80 to C2 9F.
        if (p[0] == 0xC2 && p[1] <= 0x9F) return false;
        p += length;
    }
    return true;
}

// The part before the first full stop without trailing spaces and full
// stops, ASCII letters in upper case.
std::string windows_stem(std::string_view name) {
    // "con .x.bnpreset" gives "con ", then "CON" once trimmed and upper-cased, so it counts as
    // reserved.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
    std::string upper(stem);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool reserved_stem(std::string_view stem) {
    constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (std::ranges::find(kDevices, stem) != kDevices.end()) return true;
    // COM1 to COM9 and LPT1 to LPT9 are reserved, while COM0 and COM10 pass.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string message(PresetNameError error) {
    switch (error) {
        case PresetNameError::Invalid: return "Invalid preset file identity";
        case PresetNameError::ReservedOnWindows: return "Preset file identity is reserved on Windows";
    }
    return "Invalid preset file identity";
}

Status<PresetNameError> validate_preset_file_name(const PresetFileIdentity& identity) {
    const std::string_view name = identity.file_name;
    // The suffix test comes first, so the name is not empty when front() reads it. The full stop
    // test also refuses a name that is nothing but the suffix.
    if (!name.ends_with(kPresetSuffix) || name.size() > kMaxPresetNameBytes || name.front() == '.' ||
        !plain_characters(name) || white_space_at(name) != 0) {
        return fail(PresetNameError::Invalid);
    }
    if (reserved_stem(windows_stem(name))) return fail(PresetNameError::ReservedOnWindows);
    return {};
}

}  // namespace orrin::infra
