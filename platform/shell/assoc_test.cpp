// The default-browser association through GIO, in temporary XDG folders.
#include "platform/shell/assoc.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// GIO reads the XDG folders once per process: every case shares one set.
class Assoc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* base = std::getenv("TABRELLE_TEST_TMP");
        root_ = fs::path(base ? base : "/tmp") / ("assoc_test." + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data/applications");
        fs::create_directories(root_ / "config");
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // No system entries: only ours and the test's own.
        setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "", 1);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    static fs::path root_;
};
fs::path Assoc::root_;

TEST_F(Assoc, EntryIsWrittenThenMadeTheDefaultForTheSchemesAndHtml) {
    EXPECT_FALSE(shell::IsDefaultBrowser());
    std::string error;
    const fs::path entry = root_ / "data/applications/tabrelle.desktop";

    ASSERT_TRUE(shell::EnsureBrowserDesktopEntry("/opt/my \"odd\" $dir/Tabrelle", &error)) << error;
    const std::string text = ReadAll(entry);
    EXPECT_NE(text.find("Exec=\"/opt/my \\\"odd\\\" \\$dir/Tabrelle\" %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n"), std::string::npos);
    // A moved program folder rewrites the entry; the same one leaves it alone.
    ASSERT_TRUE(shell::EnsureBrowserDesktopEntry("/bin/true", &error)) << error;
    EXPECT_NE(ReadAll(entry).find("Exec=\"/bin/true\" %u\n"), std::string::npos);
    const auto stamp = fs::last_write_time(entry);
    ASSERT_TRUE(shell::EnsureBrowserDesktopEntry("/bin/true", &error));
    EXPECT_EQ(stamp, fs::last_write_time(entry));

    ASSERT_TRUE(shell::SetDefaultBrowser(&error)) << error;
    EXPECT_TRUE(shell::IsDefaultBrowser());
    const std::string mimeapps = ReadAll(root_ / "config/mimeapps.list");
    for (const char* type : {"x-scheme-handler/http=tabrelle.desktop", "x-scheme-handler/https=tabrelle.desktop",
                             "text/html=tabrelle.desktop"})
        EXPECT_NE(mimeapps.find(type), std::string::npos) << mimeapps;

    // Another browser taking one of the three is enough to make us not the default.
    {
        std::ofstream other(root_ / "data/applications/other.desktop");
        other << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                 "MimeType=x-scheme-handler/https;\n";
    }
    GAppInfo* otherInfo = nullptr;
    for (int i = 0; i < 100 && !otherInfo; ++i) {
        // GIO notices a new entry through its folder monitor.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        otherInfo = G_APP_INFO(g_desktop_app_info_new("other.desktop"));
        if (!otherInfo) g_usleep(20000);
    }
    ASSERT_NE(otherInfo, nullptr);
    ASSERT_TRUE(g_app_info_set_as_default_for_type(otherInfo, "x-scheme-handler/https", nullptr));
    g_object_unref(otherInfo);
    EXPECT_FALSE(shell::IsDefaultBrowser());
    ASSERT_TRUE(shell::SetDefaultBrowser(&error)) << error;
    EXPECT_TRUE(shell::IsDefaultBrowser());
}

}  // namespace
