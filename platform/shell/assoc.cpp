/*
 * Registers the program as a desktop web browser and asks GIO whether it holds that role. One list
 * of content types drives the work: it fills the MimeType line of the entry, is checked type by
 * type for the current default, and is walked again to set it. The entry has to be written before
 * the default can be set, because GIO looks it up by its id.
 */
#include "platform/shell/assoc.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace shell {
namespace {

namespace fs = std::filesystem;

// Exec= quoting of the desktop-entry rules: the path in double quotes,
// with ", `, $ and \ escaped by a backslash.
std::string QuoteExec(const std::string& path) {
    std::string q = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Each type is followed by a semicolon, the last one too. The %u stays outside the quoted path so
// that the launcher replaces it with the URL.
std::string EntryText(const std::string& program) {
    std::string types;
    for (const auto& t : BrowserContentTypes()) types += t + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tabrelle\n"
           "GenericName=Web Browser\n"
           "Comment=Browse the web in panels\n"
           "Exec=" + QuoteExec(program) + " %u\n"
           "Terminal=false\n"
           "Categories=Network;WebBrowser;\n"
           "MimeType=" + types + "\n";
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

const char* BrowserDesktopId() { return "tabrelle.desktop"; }

const std::vector<std::string>& BrowserContentTypes() {
    static const std::vector<std::string> types{"x-scheme-handler/http", "x-scheme-handler/https", "text/html"};
    return types;
}

std::string UserApplicationsFolder() { return std::string(g_get_user_data_dir()) + "/applications"; }

bool EnsureBrowserDesktopEntry(const std::string& program, std::string* error) {
    const std::string folder = UserApplicationsFolder();
    const std::string path = folder + "/" + BrowserDesktopId();
    const std::string want = EntryText(program);
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream have;
        have << in.rdbuf();
        // A missing file leaves the stream failed and falls through to the write; identical text
        // returns here, so the file keeps its modification time.
        if (in && have.str() == want) return true;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        SetError(error, "Cannot create " + folder + ": " + ec.message());
        return false;
    }
    // Written beside it and renamed, so a reader never sees half an entry.
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << want;
        // Closing flushes the buffer, so a write error such as a full disk shows in the check
        // below, before the rename can replace the old entry.
        out.close();
        if (!out) {
            fs::remove(tmp, ec);
            SetError(error, "Cannot write " + path);
            return false;
        }
    }
    // The stream created the file under the process umask; this sets the mode to 0644 whatever
    // that umask was.
    chmod(tmp.c_str(), 0644);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        fs::remove(tmp, ec);
        SetError(error, "Cannot write " + path);
        return false;
    }
    return true;
}

bool IsDefaultBrowser() {
    for (const auto& type : BrowserContentTypes()) {
        GAppInfo* info = g_app_info_get_default_for_type(type.c_str(), FALSE);
        // No default, or one without an id, counts as not ours, and the first such type settles
        // the answer.
        const bool ours = info && g_app_info_get_id(info) && std::string(g_app_info_get_id(info)) == BrowserDesktopId();
        if (info) g_object_unref(info);
        if (!ours) return false;
    }
    return true;
}

bool SetDefaultBrowser(std::string* error) {
    GDesktopAppInfo* info = g_desktop_app_info_new(BrowserDesktopId());
    // GIO learns of an entry written after its first look through a folder
    // monitor: give it a moment.
    for (int i = 0; !info && i < 100; ++i) {
        // At most 100 pauses of 50 ms, so a missing entry holds the caller for about five seconds
        // before the error.
        g_usleep(50000);
        info = g_desktop_app_info_new(BrowserDesktopId());
    }
    if (!info) {
        SetError(error, std::string("The desktop entry ") + BrowserDesktopId() + " was not found in " +
                            UserApplicationsFolder());
        return false;
    }
    bool ok = true;
    for (const auto& type : BrowserContentTypes()) {
        GError* err = nullptr;
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &err)) {
            SetError(error, "Cannot make Tabrelle the default for " + type + ": " + (err ? err->message : "unknown"));
            g_clear_error(&err);
            // Types handled before the failing one keep their new default: if https fails, http
            // has already been changed.
            ok = false;
            break;
        }
    }
    g_object_unref(info);
    return ok;
}

}  // namespace shell
