/*
 * Builds the Help menu's texts from plain values, with no window involved. The page addresses are
 * a path added to the host read from the settings, and the support text is assembled from the
 * caller's structure alone. The file date is made separately, as an optional, so a caller chooses
 * what stands in for an unreadable one.
 */
#include "app/mainwindow/helpmenu_rules.h"

#include <sys/stat.h>

#include <charconv>
#include <ctime>

#include "app/features/update/update_rules.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::helpmenu {

std::string MakerHost() {
    return GetRegStr(update::kSettingsKey, "UpdateHost", HKEY_LOCAL_MACHINE, true, update::kDefaultUpdateHost);
}
std::string MakerSiteAddress() { return MakerHost() + "/tabrelle"; }
std::string MakerSupportAddress() { return MakerHost() + "/tabrelle/support.htm"; }

std::string SupportText(const SupportInfo& i) {
    const std::string crlf = "\r\n";
    auto joined = [](std::initializer_list<int> parts) {
        std::string s;
        // The dot goes in only once s holds something: 2, 0, 4 gives "2.0.4".
        for (int p : parts) s += (s.empty() ? "" : ".") + std::to_string(p);
        return s;
    };
    char version[32];
    // Working on the float itself gives 5.01 for 5.01f, without the extra digits of a double. No
    // terminating zero is written, so the string is built up to end.
    const auto end = std::to_chars(version, version + sizeof version, i.version).ptr;  // shortest form

    std::string text;
    text += "Tabrelle Version: " + joined({i.major, i.minor, i.revision}) + crlf;
    text += "Tabrelle Executable File Date: " + i.executableDate + crlf;
    text += "Microsoft Internet Explorer Version = " + joined({i.ieMajor, i.ieMinor, i.ieBuild, i.ieSubBuild}) + crlf;
    text += "Microsoft Windows O/S: Platform = " + std::to_string(i.platform) + ", Version = " +
            std::string(version, end) + ", Build = " + std::to_string(i.build) + crlf;
    std::string wininet;
    // Code 2 has no case of its own and falls to the default.
    switch (i.wininetVersion) {
        case 0: wininet = "Error!"; break;
        case 1: wininet = "UnKnown"; break;
        case 3:
        case 4:
        case 5: wininet = std::to_string(i.wininetVersion); break;
        default: wininet = "Invalid Code"; break;
    }
    text += "Microsoft Wininet.dll version: " + wininet + crlf;
    text += crlf;
    if (!i.lastErrorMessage.empty()) {
        text += "The Last Error Message Was:" + crlf;
        text += i.lastErrorMessage + crlf;
        text += crlf;
    }
    return text;
}

std::optional<std::string> FileDateText(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    std::tm local{};
    if (!localtime_r(&st.st_mtime, &local)) return std::nullopt;
    char buf[64];
    // The program's date-and-time text (four-digit year, 24-hour clock).
    const std::size_t n = std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &local);
    // strftime returns 0 when the result does not fit, and the buffer's contents are then
    // undefined.
    if (n == 0) return std::nullopt;
    return std::string(buf, n);
}

}  // namespace tabrelle::helpmenu
