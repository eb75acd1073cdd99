// The real JPEG quality dialog, modal, driven from inside its own loop,
// with the real push-button module and scripted message boxes.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/dialogs/jpegquality/frmJPGComp.h"
#include "app/foundation/programstate.h"
#include "app/foundation/testdoubles.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/wxtest.h"

using namespace tabrelle;

namespace {

// Gives each test a new registry database with the button module registered in it, a real main
// window and a scripted prompter. The dialog finds the last two through the global setters, so
// they are set before a test asks for a value and taken back in TearDown.
class JpegDialog : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        // The database is closed before its file is removed, so no open handle keeps the old
        // contents in use.
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        // REGSVR and OVCB_MODULE must both be set in the environment, since a std::string cannot
        // be made from a null pointer. An exit status other than 0 stops the test here.
        const std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("OVCB_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        Flags = ProgramFlags{};
        Flags.AppClosing = true;  // error reports are recorded, not shown
        LastErrorMessage.clear();
        main.form = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 40), wxSize(800, 600));
        main.form->Show();
        SetMainWindow(&main);
        SetPrompter(&prompter);
    }
    void TearDown() override {
        // The globals are cleared before the frame goes, so nothing can reach it through them.
        SetPrompter(nullptr);
        SetMainWindow(nullptr);
        main.form->Destroy();
        // Destroy on a top-level window is put off until events are processed; this short run lets
        // it happen before the next test.
        testsupport::RunEventsFor(30);
    }

    // Runs `steps` inside the dialog's modal loop, then asks for the value.
    std::int16_t Ask(std::int16_t start, std::function<void(frmJPGComp&)> steps) {
        // GetValueFromUser blocks until the dialog ends, so the steps have to be queued
        // beforehand. The function queues itself again until the dialog is modal. It is captured
        // by reference, which holds because Ask does not return while it is polling. The steps
        // must end the dialog, or Ask would wait for good.
        std::function<void()> poll;
        poll = [&] {
            frmJPGComp* d = frmJPGComp::Open();
            // Open already returns the dialog while it is being constructed, but EndModal needs
            // the loop to be running, hence the second check.
            if (d && d->IsModal())
                steps(*d);
            else
                wxTheApp->CallAfter(poll);
        };
        wxTheApp->CallAfter(poll);
        cGetJPGCompValue prompt;
        return prompt.GetValueFromUser(start);
    }

    tabrelle::testing::RecordingMainWindow main;
    tabrelle::testing::ScriptedPrompter prompter;
};

TEST_F(JpegDialog, StartValueShownOnSliderAndBox) {
    // Both ends of the range and a value in between, each accepted unchanged.
    for (std::int16_t start : {100, 1, 37}) {
        int slider = 0;
        std::string box;
        const auto got = Ask(start, [&](frmJPGComp& d) {
            slider = d.Slider1->GetValue();
            box = d.tbValue->GetValue().utf8_string();
            EXPECT_EQ("JPEG Compression Value", d.GetTitle().utf8_string());
            EXPECT_TRUE(d.cbOK.Made());
            d.cbOK_Click();
        });
        EXPECT_EQ(start, slider);
        EXPECT_EQ(std::to_string(start), box);
        EXPECT_EQ(start, got);
    }
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(JpegDialog, RefusedTextsRestoreTheStartValueAndKeepTheDialogOpen) {
    const auto got = Ask(60, [&](frmJPGComp& d) {
        for (const char* typed : {"0", "101", "abc"}) {
            SCOPED_TRACE(typed);
            // Moves the slider off the start value, so finding 60 afterwards proves that the
            // refusal restored the slider too, not just the box.
            d.Slider1->SetValue(20);
            d.tbValue->SetValue(typed);
            d.cbOK_Click();
            EXPECT_TRUE(d.IsModal());
            EXPECT_EQ("60", d.tbValue->GetValue().utf8_string());
            EXPECT_EQ(60, d.Slider1->GetValue());
        }
        // Accepted, so it ends the dialog and adds no fourth message box. It comes back as 52.
        d.tbValue->SetValue("51.5");
        d.cbOK_Click();
    });
    ASSERT_EQ(3u, prompter.shown.size());
    for (const auto& box : prompter.shown) {
        EXPECT_EQ("Please enter a numeric value between 1 and 100", box.prompt);
        EXPECT_EQ("Tabrelle JPEG Value", box.title);
        EXPECT_EQ(static_cast<int>(vbCritical), box.style);
    }
    EXPECT_EQ(52, got);
}

// 50.5 tells the rounding rules apart: rounding halves up would give 51, while 51.5 gives 52 under
// both rules.
TEST_F(JpegDialog, HalvesRoundToEven) {
    EXPECT_EQ(50, Ask(10, [](frmJPGComp& d) {
                  d.tbValue->SetValue("50.5");
                  d.cbOK_Click();
              }));
}

TEST_F(JpegDialog, SliderMovesTheBox) {
    std::string box;
    Ask(10, [&](frmJPGComp& d) {
        d.Slider1->SetValue(73);
        // SetValue on a slider sends no event, so the one a user's drag would cause is built and
        // sent by hand.
        wxCommandEvent moved(wxEVT_SLIDER, d.Slider1->GetId());
        moved.SetEventObject(d.Slider1);
        moved.SetInt(73);
        d.Slider1->HandleWindowEvent(moved);
        box = d.tbValue->GetValue().utf8_string();
        d.cbOK_Click();
    });
    EXPECT_EQ("73", box);
}

// Cancel delivers the answer directly, while Close goes through Form_Unload, which delivers it
// because none was given yet. Escape depends on the Cancel button taking the key.
TEST_F(JpegDialog, CancelEscapeAndCloseBoxAllAnswerMinus99) {
    EXPECT_EQ(-99, Ask(40, [](frmJPGComp& d) { d.cbCancel_Click(); }));
    EXPECT_EQ(-99, Ask(40, [](frmJPGComp& d) { d.Close(); }));
    EXPECT_EQ(-99, Ask(40, [](frmJPGComp& d) {
                  wxKeyEvent esc(wxEVT_CHAR_HOOK);
                  esc.m_keyCode = WXK_ESCAPE;
                  d.HandleWindowEvent(esc);
                  // A button that did not take the key leaves the dialog open.
                  if (d.IsModal()) d.Close();
              }));
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

// 0 lies just below the slider's minimum. The error is trapped inside QualityValue, so the dialog
// still opens, shows "0" and can be cancelled as usual.
TEST_F(JpegDialog, StartValueOutsideTheSliderIsReported) {
    EXPECT_EQ(-99, Ask(0, [](frmJPGComp& d) {
                  EXPECT_EQ("0", d.tbValue->GetValue().utf8_string());
                  d.cbCancel_Click();
              }));
    EXPECT_NE(std::string::npos, LastErrorMessage.find("JPGComp: Property Let QualityValue Module.\r\nError #: 380"))
        << LastErrorMessage;
}

}  // namespace
