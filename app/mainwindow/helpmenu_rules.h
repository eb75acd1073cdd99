#pragma once
// What the Help menu decides without a window: the maker's two pages and
// the support information text.
#include <cstdint>
#include <optional>
#include <string>

namespace tabrelle::helpmenu {

// The maker's web host: the update check's server setting (one setting
// for both), written without a scheme.
std::string MakerHost();
std::string MakerSiteAddress();     // host + "/tabrelle"
std::string MakerSupportAddress();  // host + "/tabrelle/support.htm"

// What the support text reports.
struct SupportInfo {
    int major = 0, minor = 0, revision = 0;
    // The program file's last change in the system's date-and-time text;
    // empty when it could not be read.
    std::string executableDate;
    int ieMajor = 0, ieMinor = 0, ieBuild = 0, ieSubBuild = 0;
    int platform = 0;
    float version = 0;
    std::int32_t build = 0;
    int wininetVersion = 0;
    std::string lastErrorMessage;
};
// Nine lines at most, each ending with CR LF.
std::string SupportText(const SupportInfo& info);

// The date and time of a file's last change as the system's general
// date-and-time text; nothing when the file cannot be read.
std::optional<std::string> FileDateText(const std::string& path);

inline constexpr const char* kCopiedText =
    "Tabrelle has copied the version and error information (if any) to the clipboard, you can now paste it into "
    "an e-mail or other text application.";
inline constexpr const char* kCopiedTitle = "Information Copied to Clipboard";

}  // namespace tabrelle::helpmenu
