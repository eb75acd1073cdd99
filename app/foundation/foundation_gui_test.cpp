// The error report and alarm dialog, form placement and window look-ups on
// real windows.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "app/foundation/closebuttons.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include <algorithm>
#include <map>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/stattext.h>

#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/label_fit_testing.h"
#include "app/foundation/programstate.h"
#include "app/foundation/testdoubles.h"
#include "app/foundation/utilities.h"
#include "platform/com/com.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"
#include "shared/errorbox_testing.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::testing;

namespace {

// Starts the wx application once before the first test, because windows can't be created without
// one.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override { testsupport::EnsureWxApp(); }
};
// Registered while globals are initialized, before the tests run; GoogleTest takes ownership of
// the object, so it is not deleted here.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Puts recording doubles in place of the main window, the message boxes and the beeper, and resets
// the flags and the last error. These are process-wide, so a test would otherwise see what the one
// before it left.
class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainWindow(&main);
        SetPrompter(&prompter);
        sound::SetBeeper(&beeper);
        Flags = ProgramFlags{};
        LastErrorMessage.clear();
    }
    // The dialog goes first, while the doubles are still installed, so calls it makes while
    // closing still reach them. They are members of the fixture and must be detached before it is
    // destroyed.
    void TearDown() override {
        UnloadAlarmDialog();
        // Unloading leaves the window to be destroyed by later events, so they are pumped until
        // its name is gone; otherwise the next test could meet it.
        testsupport::PumpUntil([] { return !IsFormLoaded("frmAlarmDialog"); }, 2000);
        SetMainWindow(nullptr);
        SetPrompter(nullptr);
        sound::SetBeeper(nullptr);
    }
    RecordingMainWindow main;
    ScriptedPrompter prompter;
    RecordingBeeper beeper;
};

// With noDialog an error stops after the record: text stored, button enabled, no dialog and so no
// beep.
TEST_F(ErrorReport, ErrorWithoutDialogIsRecordedOnly) {
    std::string message = "Foo Module Error #: 5\r\nInvalid procedure call";
    popUpMsgBox(message, true, true);
    EXPECT_EQ(message, "ERROR - Foo Module Error #: 5\r\nInvalid procedure call");
    EXPECT_EQ(LastErrorMessage.rfind(message + "\r\n\r\nTime of Error:", 0), 0u);
    EXPECT_GT(LastErrorMessage.size(), (message + "\r\n\r\nTime of Error:").size());
    EXPECT_EQ(main.errorButtonEnabled, 1);
    EXPECT_EQ(AlarmDialog(), nullptr);
    EXPECT_TRUE(beeper.tones.empty());
}

// Closing is tested after the error is recorded, so the error is kept; the alert records nothing
// and leaves the text and the button count alone.
TEST_F(ErrorReport, ClosingRecordsButShowsNothing) {
    Flags.AppClosing = true;
    popUpMsgBox(std::string("late error"), true, false);
    popUpMsgBox(std::string("late alert"), false, false);
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - late error\r\n\r\nTime of Error:", 0), 0u);
    EXPECT_EQ(main.errorButtonEnabled, 1);
    EXPECT_EQ(AlarmDialog(), nullptr);
}

TEST_F(ErrorReport, AlarmDialogShowsReusesAndClosesLikeOK) {
    // An alert ignores noDialog, hides the hint and keeps the last error.
    LastErrorMessage = "earlier";
    popUpMsgBox(std::string("The page changed size."), false, true);
    frmAlarmDialog* dialog = AlarmDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(winui::IsTopMost(dialog));
    EXPECT_EQ(dialog->GetTitle(), "Tabrelle Message Box");
    EXPECT_EQ(dialog->MessageText(), "The page changed size.");
    EXPECT_EQ(dialog->TimeText().rfind("Time of Alarm: ", 0), 0u);
    EXPECT_FALSE(dialog->HintShown());
    // The button, the close note (as tall as its text needs here) and 400,
    // unless that would cut the note off.
    const AlarmLayout& shown = dialog->Layout();
    EXPECT_GE(shown.Label2.Height, 1095);
    // With the note at 1095 the first term is 372 + 1095 + 400 = 1867; the second takes over when
    // the frame and the note need more.
    EXPECT_EQ(shown.OuterHeight, std::max(372 + shown.Label2.Height + 400,
                                          shown.Label2.Top + shown.Label2.Height + shown.FrameHeight));
    EXPECT_EQ(LastErrorMessage, "earlier");
    EXPECT_TRUE(dialog->Timer1Running());
    EXPECT_EQ(dialog->Timer1Interval(), 45000);

    // A second report reuses the same opening: new text, one more 500 Hz beep.
    std::string second = "second";
    popUpMsgBox(second, true, false);
    EXPECT_EQ(AlarmDialog(), dialog);
    EXPECT_EQ(dialog->MessageText(), "ERROR - second");
    EXPECT_FALSE(dialog->HintShown());  // an alert hid it for this opening
    // Opening the dialog gave the 1000 and the first 500; the second report added the last one.
    EXPECT_EQ(beeper.tones, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1000, 100}, {500, 100}, {500, 100}}));
    EXPECT_GE(main.errorButtonEnabled, 1);

    // The timer's tick does what OK does.
    dialog->Timer1_Timer();
    // AlarmDialog is null at once, while the window itself goes later, which the pumping below
    // waits for.
    EXPECT_EQ(AlarmDialog(), nullptr);
    EXPECT_EQ(main.enabledAndShown, 1);
    EXPECT_TRUE(testsupport::PumpUntil([] { return !IsFormLoaded("frmAlarmDialog"); }));

    // The next report loads it anew, with the hint back for an error.
    popUpMsgBox(std::string("third"), true, false);
    ASSERT_NE(AlarmDialog(), nullptr);
    EXPECT_TRUE(AlarmDialog()->HintShown());
    EXPECT_EQ(beeper.tones.size(), 5u);
}

// 40 copies of 43 characters make 1720, enough to push the message box past 2400 twips. The checks
// then tie the time line and the outer height to the message's bottom edge, and one real control
// to the layout in pixels.
TEST_F(ErrorReport, LongMessageGrowsTheDialog) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "A line of a long error message that wraps. ";
    popUpMsgBox(text, true, false);
    frmAlarmDialog* dialog = AlarmDialog();
    ASSERT_NE(dialog, nullptr);
    const AlarmLayout& l = dialog->Layout();
    EXPECT_GT(l.lbMessage.Height, 2400);
    EXPECT_EQ(l.lbTime.Top, l.lbMessage.Top + l.lbMessage.Height + 200);
    EXPECT_EQ(l.OuterHeight, l.lbMessage.Top + l.lbMessage.Height + 255 + 600);
    EXPECT_EQ(dialog->lbTime->GetPosition().y, winui::TwipsToPixelsY(l.lbTime.Top));
}

// Every text of the dialog shows whole in the fonts of this machine: a long
// message with a path no blank can break, the close note and the hint, and
// the time line. No word is broken inside (a path only after its
// separators), and the grown dialog stays on the screen.
TEST_F(ErrorReport, EveryTextFitsItsBoxAndTheDialog) {
    std::string path = "/home/user/.cache/tabrelle";
    for (int i = 0; i < 8; ++i) path += "/folder-with-a-long-name-" + std::to_string(i);
    // wx reads a single & in a label as a mnemonic mark, so this address shows whether the dialog
    // escapes it.
    const std::string url = "http://example.test/page?one=1&two=2";
    for (bool isError : {true, false}) {
        SCOPED_TRACE(isError ? "error" : "alert");
        const std::string message =
            "The folder " + path + " could not be wiped because it is not one of the browser's own. " + url;
        popUpMsgBox(message, isError, false);
        frmAlarmDialog* dialog = AlarmDialog();
        ASSERT_NE(dialog, nullptr);
        const wxRect inside(wxPoint(0, 0), dialog->GetClientSize());
        std::vector<wxStaticText*> shown;
        for (wxWindow* child : dialog->GetChildren()) {
            auto* label = dynamic_cast<wxStaticText*>(child);
            if (label && label->IsShown()) shown.push_back(label);
        }
        EXPECT_EQ(shown.size(), isError ? 5u : 3u);
        // Label sizes are not final until the toolkit has allocated them, so measuring waits for
        // that.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            return std::all_of(shown.begin(), shown.end(), [](wxStaticText* l) { return LabelAllocated(l); });
        }));
        // Labels missing from this map, such as the time line, are checked against an empty
        // original.
        const std::map<wxStaticText*, std::string> originals = {
            {dialog->lbMessage, (isError ? "ERROR - " : "") + message},
            {dialog->Label2, "This Dialog Box will Automatically Close 45 Seconds After it Opens."},
            {dialog->Label3, "icon in the toolbar to recall the last Error Message."}};
        for (wxStaticText* label : shown) {
            SCOPED_TRACE(label->GetLabel().utf8_string());
            wxClientDC dc(label);
            dc.SetFont(label->GetFont());
            wxCoord w = 0, h = 0;
            dc.GetMultiLineTextExtent(label->GetLabel(), &w, &h);
            EXPECT_LE(w, label->GetSize().x);
            EXPECT_LE(h, label->GetSize().y);
            EXPECT_TRUE(inside.Contains(label->GetRect())) << label->GetRect().GetBottom() << " > " << inside.GetBottom();
            const auto original = originals.find(label);
            EXPECT_EQ(LabelFitFaults(label, original == originals.end() ? "" : original->second),
                      std::vector<std::string>{});
        }
        // Nothing of the path or the address was lost by breaking them.
        wxString text = dialog->lbMessage->GetLabelText();
        // GetLabelText has dropped the mnemonic marks; with the added breaks out too, path and
        // address can be found as unbroken text.
        text.Replace("\n", "");
        EXPECT_NE(text.utf8_string().find(path), std::string::npos);
        EXPECT_NE(text.utf8_string().find(url), std::string::npos);
        // The path is as wide as the screen lets the dialog be.
        const wxRect screen = wxDisplay(static_cast<const wxWindow*>(dialog)).GetClientArea();
        EXPECT_TRUE(screen.Contains(dialog->GetRect())) << dialog->GetRect().width << " on " << screen.width;
        EXPECT_GT(dialog->GetSize().x, screen.width * 3 / 4);
        // The close note's longest word is on one line.
        EXPECT_NE(dialog->Label2->GetLabelText().Find("Automatically"), wxNOT_FOUND);
        // Ends this opening so that the alert pass starts with a new dialog and not one grown by
        // the error.
        UnloadAlarmDialog();
        testsupport::PumpUntil([] { return !IsFormLoaded("frmAlarmDialog"); }, 2000);
    }
}

// A message too tall for the screen at the design width wraps in the
// screen's width instead, and the whole dialog stays on the screen.
TEST_F(ErrorReport, AMessageTooTallForTheScreenTakesItsWidth) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "A line of a long error message that wraps. ";
    popUpMsgBox(text, true, false);  // comes back with its prefix
    frmAlarmDialog* dialog = AlarmDialog();
    ASSERT_NE(dialog, nullptr);
    const wxRect screen = wxDisplay(static_cast<const wxWindow*>(dialog)).GetClientArea();
    EXPECT_TRUE(screen.Contains(dialog->GetRect()))
        << dialog->GetRect().width << "x" << dialog->GetRect().height << " on " << screen.width << "x" << screen.height;
    ASSERT_TRUE(testsupport::PumpUntil([dialog] { return LabelAllocated(dialog->lbMessage); }));
    // text is a non-const string, so it now carries the prefix and matches what the label should
    // show.
    EXPECT_EQ(LabelFitFaults(dialog->lbMessage, text), std::vector<std::string>{});
    const AlarmLayout& l = dialog->Layout();
    EXPECT_GT(l.lbMessage.Width, 4368);
    EXPECT_EQ(l.lbTime.Top, l.lbMessage.Top + l.lbMessage.Height + 200);
    // GetBottom is the last row inside the rectangle, so in a client area 300 high it may be 299
    // at most.
    EXPECT_LE(dialog->lbTime->GetRect().GetBottom(), dialog->GetClientSize().y - 1);
}

// A non-modal dialog can't be shown while a modal one is up, which is error 401. The report must
// then fall back to two message boxes: first the original message, then the failure itself.
TEST_F(ErrorReport, ModalWindowFallsBackToMessageBoxes) {
    wxDialog modal(nullptr, wxID_ANY, "modal");
    bool ran = false;
    // Queued to run inside ShowModal's event loop, which blocks until EndModal. The captured
    // locals are still alive then, and ran proves that the call took place.
    modal.CallAfter([&] {
        popUpMsgBox(std::string("while modal"), true, false);
        ran = true;
        modal.EndModal(wxID_OK);
    });
    modal.ShowModal();
    ASSERT_TRUE(ran);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].prompt, "Error: ERROR - while modal");
    EXPECT_EQ(prompter.shown[0].title, "Tabrelle Error");
    EXPECT_EQ(prompter.shown[1].title, "ERROR!");
    EXPECT_EQ(prompter.shown[1].prompt.rfind("Tabrelle Custom Message Dialog, CustomShow Module Error #: 401\r\n", 0), 0u);
}

// The read of a missing value fails in the registry helper, whose report comes back through
// popUpMsgBox with its prefix. The reporter is process-wide and is cleared again so that later
// registry failures don't open the dialog.
TEST_F(ErrorReport, RegistryHelpersReportHere) {
    InstallRegistryErrorReport();
    GetRegStr("Software\\Nowhere", "x", HKEY_CURRENT_USER, false, "");
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - Error in Getting Registry String: -2147192502", 0), 0u);
    SetRegErrorReporter(nullptr);
}

TEST(FormPlacementOnWindows, SaveRestoreAndCentre) {
    // 96 dots an inch make a pixel 15 twips (1440 / 96), so the width of 400 is stored as 6000.
    winui::SetScreenDpiForTests(96, 96);
    SetPrompter(nullptr);
    ScriptedPrompter prompter;
    SetPrompter(&prompter);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "placed");
    frame->SetSize(100, 80, 400, 300);
    SaveFormPosition(frame, "PS-APP");
    const std::string key = "Software\\Corvalen\\Tabrelle\\Defaults";
    // The real position is asked for because the window manager may not have put the frame at 100.
    EXPECT_EQ(GetRegStr(key, "PS-APPL", HKEY_CURRENT_USER, true, ""), std::to_string(frame->GetPosition().x * 15));
    EXPECT_EQ(GetRegStr(key, "PS-APPW", HKEY_CURRENT_USER, true, ""), "6000");

    SetRegStr(key, "PS-APPL", "300", HKEY_CURRENT_USER, true);
    SetRegStr(key, "PS-APPT", "150", HKEY_CURRENT_USER, true);
    RestoreFormPosition(frame, "PS-APP");
    // 300 / 15 = 20 and 150 / 15 = 10; the size comes from the saved W and H.
    EXPECT_EQ(frame->GetPosition(), wxPoint(20, 10));
    EXPECT_EQ(frame->GetSize(), wxSize(400, 300));

    // An empty or damaged value counts as never stored: the others still place the window.
    for (const char* damaged : {"abc", ""}) {
        // The unreadable T counts as 0, so the top edge moves to 0 while the stored L still gives
        // 20.
        SetRegStr(key, "PS-APPT", damaged, HKEY_CURRENT_USER, true);
        EXPECT_NO_THROW(RestoreFormPosition(frame, "PS-APP")) << damaged;
        EXPECT_EQ(frame->GetPosition(), wxPoint(20, 0)) << damaged;
        EXPECT_EQ(frame->GetSize(), wxSize(400, 300)) << damaged;
    }

    // 3 is none of the three options, so the form stays put and the message box appears.
    centerFrom(frame, 3);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].prompt, "Invalid Centering Option Passed to centerFrom");
    frame->Destroy();
    SetPrompter(nullptr);
    winui::SetScreenDpiForTests(0, 0);
}

TEST(WindowLookUps, FormsTitlesFindDialogAndColours) {
    auto* find = new wxDialog(nullptr, wxID_ANY, "Find", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                              "frmFind");
    auto* next = new wxButton(find, wxID_ANY, "Find &Next");
    int clicks = 0;
    next->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    // Its title begins like the dialog's, so FindWindowByTitle has to match the whole title to
    // return find.
    auto* other = new wxFrame(nullptr, wxID_ANY, "Find something");
    EXPECT_TRUE(IsFormLoaded("frmFind"));
    EXPECT_FALSE(IsFormLoaded("frmfind"));
    EXPECT_EQ(FindWindowByTitle(nullptr, "Find"), find);
    EXPECT_EQ(FindWindowByTitle(nullptr, "Nothing"), nullptr);
    EXPECT_EQ(GetChildWindow(find), next);
    FocusFindDialog();
    EXPECT_EQ(clicks, 1);

    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    // The high bit marks a system colour and 5 is the window background; the result has red in the
    // lowest byte, then green and blue.
    EXPECT_EQ(TranslateOleColor(0x80000005u),
              static_cast<std::uint32_t>(window.Red() | (window.Green() << 8) | (window.Blue() << 16)));
    find->Destroy();
    other->Destroy();
    testsupport::PumpUntil([] { return !IsFormLoaded("frmFind"); }, 2000);
    EXPECT_FALSE(IsFormLoaded("frmFind"));
}

// The close-button pictures: image objects holding exactly the two bitmaps,
// made once, and error 429 when there is no image object to make.
TEST(CloseButtons, PicturesHoldTheBitmapsAndAreMadeOnce) {
    ReleaseCloseButtonPictures();
    {
        // Image objects can be created while this registration lasts; the closing brace ends it
        // for the error case below.
        companiontesting::RegisteredModule pictorn(testsupport::BinDir() / "Pictorn.so");
        ASSERT_TRUE(pictorn.ok());
        MakeCloseButtonPictures();
        ASSERT_NE(CloseButtonPicture, nullptr);
        ASSERT_NE(CloseButtonGreyPicture, nullptr);
        IDispatch* first = CloseButtonPicture;
        MakeCloseButtonPictures();
        EXPECT_EQ(first, CloseButtonPicture) << "an existing picture is kept";

        testsupport::TempDir dir;
        for (auto [id, picture] : {std::pair{101, CloseButtonPicture}, std::pair{102, CloseButtonGreyPicture}}) {
            SCOPED_TRACE(id);
            const std::string file = (dir / "button.bmp").string();
            ASSERT_EQ(S_OK, com::CallMethod(picture, "SaveAs", {Variant(file)}));
            const std::string bmp = testsupport::ReadFile(file);
            ASSERT_GE(bmp.size(), 54u);
            // Puts four bytes together, lowest first as BMP stores them. The cast to unsigned char
            // keeps bytes of 128 and over from being sign-extended.
            auto u32 = [&](std::size_t at) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at])) |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 1])) << 8 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 2])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 3])) << 24;
            };
            // Offset 18 holds the width, 22 the height and 28 the bits per pixel, a 16-bit field
            // and hence the mask; offset 10 gives the start of the pixels.
            ASSERT_EQ(u32(18), 11u);
            ASSERT_EQ(u32(22), 10u);
            ASSERT_EQ(u32(28) & 0xFFFF, 24u);
            const wxImage want = CloseButtonResource(id);
            // A row is 11 * 3 = 33 bytes, padded to a multiple of four: 36.
            const std::size_t offset = u32(10), stride = 36;
            ASSERT_GE(bmp.size(), offset + stride * 10);
            int differ = 0;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 11; ++x) {
                    // Rows are stored bottom up, so y = 0 is read from row 9, and a pixel's bytes
                    // run blue, green, red.
                    const char* px = &bmp[offset + (9 - y) * stride + 3 * x];
                    if (static_cast<unsigned char>(px[2]) != want.GetRed(x, y) ||
                        static_cast<unsigned char>(px[1]) != want.GetGreen(x, y) ||
                        static_cast<unsigned char>(px[0]) != want.GetBlue(x, y))
                        ++differ;
                }
            EXPECT_EQ(differ, 0);
        }
        // The two bitmaps: black cross on the one, grey with white on the other.
        const wxImage black = CloseButtonResource(101), grey = CloseButtonResource(102);
        EXPECT_EQ(black.GetRed(5, 4), 0);
        // Highlight and grey cross both cover (5, 4); 128 shows that the grey was drawn last.
        EXPECT_EQ(grey.GetRed(5, 4), 128);
        // The highlight ends at row 7, one below the grey cross, so the white stays visible here.
        EXPECT_EQ(grey.GetRed(7, 7), 255);
        // The moved highlight would reach column 9, but Cross stops at 11 - 3 = 8.
        EXPECT_EQ(grey.GetRed(9, 3), 128) << "the etching stays off the shadow";
        EXPECT_EQ(black.GetRed(0, 0), 255);
        EXPECT_EQ(black.GetRed(10, 9), 0);
        EXPECT_FALSE(CloseButtonResource(103).IsOk());
        // Release runs the objects' own code, so it comes while their module is still registered.
        // It also nulls both slots; a slot still set would be skipped below and raise no error.
        ReleaseCloseButtonPictures();
    }
    // No image module registered: the load's error 429, and nothing made.
    try {
        MakeCloseButtonPictures();
        ADD_FAILURE() << "no error raised";
    } catch (...) {
        const TrappedError e = CurrentError();
        EXPECT_EQ(e.number, 429);
        EXPECT_EQ(e.description, "ActiveX component can't create object");
    }
    EXPECT_EQ(CloseButtonPicture, nullptr);
}

}  // namespace
