// The browser-version warning with the real push buttons and a temporary
// registry; beeps and the Windows Update command are recorded.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>

#include "app/dialogs/versionwarn/frmIE55.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/testdoubles.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;

namespace {

// Stands in for the main window. Its default platform and version lead to the general advice, and
// updates counts how often the Windows Update command was run.
class RecordingHost : public IVersionWarningHost {
public:
    int platform = 2;
    float version = 5.01f;
    int updates = 0;
    int OSPlatform() override { return platform; }
    float OSVersion() override { return version; }
    void omuWindowsUpdate_Click() override { ++updates; }
};

// Gives each test a fresh registry with the button module registered, default flags except
// AppClosing, and a beeper that records tones.
class VersionWarning : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        const std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("OVCB_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        Flags = ProgramFlags{};
        Flags.AppClosing = true;
        sound::SetBeeper(&beeper);
    }
    void TearDown() override {
        frmIE55::Unload();
        // The recording beeper is a member of the fixture, so it is taken out of use before the
        // fixture goes away.
        sound::SetBeeper(nullptr);
        testsupport::RunEventsFor(30);
    }
    // Reports a missing value and a failed read alike as "absent", so tests can compare one string
    // in all cases.
    static std::string Stored() {
        try {
            return GetRegStr(kSetupKey, "Show_IE55Warning", HKEY_CURRENT_USER, true, "absent");
        } catch (...) {
            return "absent";  // no Setup key yet
        }
    }
    RecordingHost host;
    tabrelle::testing::RecordingBeeper beeper;
};

TEST(VersionWarningText, OnlyWindows95GetsItsOwnAdvice) {
    const std::string plain = UpgradeAdviceText(2, 5.01f);
    // A find result of 0 means that the text begins with these words.
    EXPECT_EQ(0u, plain.find("To upgrade, navigate to Microsoft's Windows Upgrade site"));
    EXPECT_EQ(0u, UpgradeAdviceText(1, 4.0f).find("Unfortunately, you appear to be running Windows 95."));
    EXPECT_EQ(plain, UpgradeAdviceText(1, 4.1f));   // Windows 98
    EXPECT_EQ(plain, UpgradeAdviceText(1, 4.9f));   // Me
    // The version alone doesn't decide: 4.0 on platform 2 still gets the general advice.
    EXPECT_EQ(plain, UpgradeAdviceText(2, 4.0f));   // NT 4
}

TEST_F(VersionWarning, OpensOnTopWithThreeBeepsAndAnUncheckedBox) {
    // These values select the Windows 95 text. The constructor leaves the general text in Label2,
    // so the later check passes only if Form_Load has replaced it.
    host.platform = 1;
    host.version = 4.0f;
    frmIE55* w = frmIE55::Load(host);
    EXPECT_EQ(w, frmIE55::Load(host));
    EXPECT_EQ("Tabrelle Detected Internet Explorer 5.5 ", w->GetTitle().utf8_string());
    EXPECT_TRUE(winui::IsTopMost(w));
    EXPECT_FALSE(w->Check1->GetValue());
    EXPECT_EQ("Don't Show Me this Warning again!", w->Check1->GetLabel().utf8_string());
    EXPECT_TRUE(w->Ov_CBUpgrade.Made());
    EXPECT_EQ("Upgrade", w->Ov_CBUpgrade.Caption());
    EXPECT_EQ("Close", w->Ov_CBClose.Caption());
    EXPECT_NE(std::string::npos, w->Label2->GetLabel().utf8_string().find("Windows 95"));
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> tones = {{1000, 100}, {4000, 50}, {1000, 25}};
    // Load was called twice, yet there are just three tones: the second call returned the loaded
    // window without running Form_Load again.
    EXPECT_EQ(tones, beeper.tones);
}

TEST_F(VersionWarning, WhatEachWayOfClosingStores) {
    // Each row gives a way of closing, the state of the box, the value expected in the registry
    // and the number of update commands. The last row shows that the close box drops even a
    // checked choice.
    const struct {
        const char* how;
        bool checked;
        std::string stored;
        int updates;
    } table[] = {
        {"Close", true, "False", 0},   {"Close", false, "absent", 0}, {"Upgrade", true, "False", 1},
        {"Upgrade", false, "absent", 1}, {"closebox", true, "absent", 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.how) + (row.checked ? " checked" : " unchecked"));
        // Clears what an earlier row stored; a failure, as when there is nothing to delete,
        // doesn't matter.
        try {
            DeleteRegValue(HKEY_CURRENT_USER, kSetupKey, "Show_IE55Warning");
        } catch (...) {
        }
        host.updates = 0;
        // The previous row unloaded its window, so this builds a new one with an unchecked box.
        frmIE55* w = frmIE55::Load(host);
        wxWeakRef<wxFrame> ref(w);
        w->Check1->SetValue(row.checked);
        if (std::string(row.how) == "Close") w->Ov_CBClose_Click();
        if (std::string(row.how) == "Upgrade") w->Ov_CBUpgrade_Click();
        if (std::string(row.how) == "closebox") w->Close();
        EXPECT_EQ(nullptr, frmIE55::Loaded());
        // Loaded is null right after closing, but the window itself is deleted only once events
        // run.
        testsupport::RunEventsFor(20);
        EXPECT_FALSE(ref);
        EXPECT_EQ(row.stored, Stored());
        EXPECT_EQ(row.updates, host.updates);
    }
}

TEST_F(VersionWarning, AnEarlierFalseStaysWhenClosedUnchecked) {
    // Stored before the window opens; closing with the box unchecked must neither remove nor
    // overwrite it.
    SetRegStr(kSetupKey, "Show_IE55Warning", "False", HKEY_CURRENT_USER, true);
    frmIE55::Load(host)->Ov_CBClose_Click();
    EXPECT_EQ("False", Stored());
}

}  // namespace
