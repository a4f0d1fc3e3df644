/*
 * Turns user-facing file type filters and a dialog title into the form a file chooser portal
 * takes. FileTypeFilter::create is the gate: it cleans and checks a label and its extensions, so
 * portal_filter_patterns can later build glob patterns from them without checking again.
 */
#include "orrin/plugin/portal/options.hpp"

#include <algorithm>

#include "orrin/base/white_space.hpp"

namespace orrin::plugin {

namespace {

bool extension_byte(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

Result<FileTypeFilter, FileTypeFilterError> FileTypeFilter::create(std::string_view label,
                                                                   const std::vector<std::string_view>& extensions) {
    const std::string_view visible = trim_white_space(label);
    if (visible.empty()) return fail(FileTypeFilterError::missing_label());
    std::vector<std::string> normalised;
    normalised.reserve(extensions.size());
    // Each extension is trimmed, stripped of leading dots and lowered in ASCII: " .WAV" becomes
    // "wav". An inner dot is not an allowed byte, so "tar.gz" is refused, and one bad entry
    // refuses the whole filter.
    for (const std::string_view given : extensions) {
        std::string_view text = trim_white_space(given);
        while (text.starts_with('.')) text.remove_prefix(1);
        std::string extension(text);
        for (char& c : extension) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (extension.empty() || !std::ranges::all_of(extension, extension_byte)) {
            return fail(FileTypeFilterError::invalid_extension(given));
        }
        normalised.push_back(std::move(extension));
    }
    std::ranges::sort(normalised);
    // std::unique drops only adjacent equals, so the sort has to come first; ".WAV" and "wav" then
    // leave one entry.
    normalised.erase(std::unique(normalised.begin(), normalised.end()), normalised.end());
    if (normalised.empty()) return fail(FileTypeFilterError::no_extension());
    return FileTypeFilter(std::string(visible), std::move(normalised));
}

void FileChooserOptions::set_title(std::string_view title) {
    const std::string_view trimmed = trim_white_space(title);
    // A blank title leaves the earlier one in place.
    if (!trimmed.empty()) title_ = std::string(trimmed);
}

std::vector<PortalFilterPatterns> portal_filter_patterns(const FileChooserOptions& options) {
    std::vector<PortalFilterPatterns> out;
    for (const FileTypeFilter& filter : options.filters()) {
        PortalFilterPatterns entry{filter.label(), {}};
        for (const std::string& extension : filter.extensions()) entry.patterns.push_back("*." + extension);
        out.push_back(std::move(entry));
    }
    if (options.all_files_label()) out.push_back({*options.all_files_label(), {"*"}});
    return out;
}

}  // namespace orrin::plugin
