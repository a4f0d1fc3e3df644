// The update kit's failures. The dialog shows every text unchanged: the kit's
// own texts are full sentences; those of the operating system and of the HTTP
// client are carried as their payload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace orrin::update {

class UpdateError {
public:
    enum class Kind : std::uint8_t {
        Kit,   // one of the kit's own texts
        Http,  // the HTTP client's text
        Os,    // an operating-system failure, with the path where one is known
    };

    static UpdateError kit(std::string_view text) { return UpdateError(Kind::Kit, std::string(text)); }
    static UpdateError http(std::string text) { return UpdateError(Kind::Http, std::move(text)); }
    // The text of `error_number`, then " at path " and the quoted path when given.
    static UpdateError os(int error_number, std::string_view path = {});
    static UpdateError os_text(std::string text) { return UpdateError(Kind::Os, std::move(text)); }

    Kind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return text_; }
    friend bool operator==(const UpdateError&, const UpdateError&) = default;

private:
    UpdateError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// The kit's own texts.
namespace text {
inline constexpr std::string_view kSizeLimit = "Update information exceeds the size limit.";
inline constexpr std::string_view kInconsistent = "The update service returned inconsistent release information.";
inline constexpr std::string_view kNoCacheDir = "No user cache directory";
inline constexpr std::string_view kDownloadLocked = "Another instance is downloading this update.";
inline constexpr std::string_view kUnexpectedResponse = "The download server returned an unexpected response.";
inline constexpr std::string_view kTooLarge = "The update is larger than its release record.";
inline constexpr std::string_view kDigestMismatch = "The update does not match the published SHA-256.";
inline constexpr std::string_view kSavedFailed = "The saved installer failed verification.";
inline constexpr std::string_view kNotInstalled = "Run the installed AppImage to update it in place.";
inline constexpr std::string_view kNotRegular = "The AppImage is not a regular file.";
inline constexpr std::string_view kNotAppImage = "The file is not a supported AppImage.";
inline constexpr std::string_view kShortFile = "failed to fill whole buffer";
inline constexpr std::string_view kReplaceLocked = "Another instance is replacing the AppImage.";
inline constexpr std::string_view kChanged =
    "The installed AppImage changed after startup. Reopen it and check for updates.";
inline constexpr std::string_view kInvalidLocation = "Invalid AppImage location";
inline constexpr std::string_view kStagedFailed = "The staged AppImage failed verification.";
inline constexpr std::string_view kPersistPrefix = "failed to persist temporary file: ";
inline constexpr std::string_view kTooManyTemporary = "too many temporary files exist";
inline constexpr std::string_view kNoConfigDir = "No user configuration directory";
inline constexpr std::string_view kInvalidSettingsDir = "Invalid update settings directory";
inline constexpr std::string_view kPrefsNotRegular =
    "Software Update cannot read updates.json: it is not a regular file.";
inline constexpr std::string_view kPrefsTooLarge =
    "Software Update cannot read updates.json: it is larger than 64 KiB.";
inline constexpr std::string_view kBadFileName = "The update service named a file that cannot be saved safely.";
inline constexpr std::string_view kTooSlow = "The download is too slow to finish. Try again later.";
inline constexpr std::string_view kRevealNotRegular = "The downloaded installer is not a regular file.";
}  // namespace text

}  // namespace orrin::update
