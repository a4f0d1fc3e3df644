// What the editor asks the file chooser portal for: a title, the file type
// filters in their order, a starting folder and an optional all-files entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/plugin/portal/error.hpp"

namespace orrin::plugin {

class FileTypeFilter {
public:
    // The label is trimmed and must not be empty. Each extension is trimmed,
    // stripped of leading dots and lower-cased (ASCII), and must then be made
    // of ASCII letters, digits, "_" and "-"; they are kept sorted, once each.
    static Result<FileTypeFilter, FileTypeFilterError> create(std::string_view label,
                                                              const std::vector<std::string_view>& extensions);

    const std::string& label() const noexcept { return label_; }
    // Sorted, without duplicates, never empty.
    const std::vector<std::string>& extensions() const noexcept { return extensions_; }

private:
    FileTypeFilter(std::string label, std::vector<std::string> extensions)
        : label_(std::move(label)), extensions_(std::move(extensions)) {}
    std::string label_;
    std::vector<std::string> extensions_;
};

inline constexpr std::string_view kDefaultChooserTitle = "Open file";

class FileChooserOptions {
public:
    void add_filter(FileTypeFilter filter) { filters_.push_back(std::move(filter)); }
    // Trimmed; a title that is empty after trimming sets nothing.
    void set_title(std::string_view title);
    void set_current_folder(std::string folder) { current_folder_ = std::move(folder); }
    // Set: one more filter with this label matching every file goes last.
    void set_all_files_label(std::string label) { all_files_label_ = std::move(label); }

    const std::vector<FileTypeFilter>& filters() const noexcept { return filters_; }
    const std::optional<std::string>& title() const noexcept { return title_; }
    // The title the request carries.
    std::string_view title_or_default() const noexcept {
        return title_ ? std::string_view(*title_) : kDefaultChooserTitle;
    }
    const std::optional<std::string>& current_folder() const noexcept { return current_folder_; }
    const std::optional<std::string>& all_files_label() const noexcept { return all_files_label_; }

private:
    std::vector<FileTypeFilter> filters_;
    std::optional<std::string> title_;
    std::optional<std::string> current_folder_;
    std::optional<std::string> all_files_label_;
};

// One portal filter as the request sends it: a label and its glob patterns.
struct PortalFilterPatterns {
    std::string label;
    std::vector<std::string> patterns;  // "*." + extension, or "*"
    friend bool operator==(const PortalFilterPatterns&, const PortalFilterPatterns&) = default;
};

// The `filters` entry of the request: each filter in the order added, then
// the all-files filter when its label is set.
std::vector<PortalFilterPatterns> portal_filter_patterns(const FileChooserOptions& options);

}  // namespace orrin::plugin
