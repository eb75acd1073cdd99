// The page's find window against a real page served on 127.0.0.1.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/findwindow.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"
#include "platform/webkit/pagevalue_testing.h"

#include <webkit2/webkit2.h>

namespace {

using webbrowser::testing::PageValue;

using webbrowser::WebBrowser;

// Page loads, search answers and window destruction all come through the event loop, so a wait has
// to keep events running rather than sleep; the default limit is 20 seconds.
bool RunUntil(const std::function<bool()>& done, int ms = 20000) { return testsupport::PumpUntil(done, ms); }


// The shown find windows (a destroyed one is on its way out).
std::vector<wxWindow*> FindWindows() {
    std::vector<wxWindow*> found;
    // Destroy() on a top-level window only queues it for deletion, so a dismissed window can still
    // be in wx's global list; without the last check it could be counted.
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetLabel() == "Find" && w->IsShown() && !wxTheApp->IsScheduledForDestruction(w)) found.push_back(w);
    return found;
}

template <class T>
T* Child(wxWindow* parent, const char* name) {
    // The cast gives null both when no control has that name and when the control is of another
    // kind.
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, parent));
}

class FindTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureWxApp(); }
    void SetUp() override {
        // "apple" occurs in three paragraphs, one of them capitalised, so a search finds 3 matches
        // without case and 2 with it; the ids let Selected() tell which paragraph a step landed
        // in.
        server_.Add("words.html",
                    "<html><head><title>Words</title></head><body>"
                    "<p id='p1'>Apple one</p><p id='p2'>an apple two</p><p id='p3'>apple three</p>"
                    "<p id='p4'>pear</p></body></html>");
        server_.Add("other.html", "<html><body>other apple</body></html>");
        frame_ = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(640, 480));
        frame_->Show();
        browser_ = WebBrowser::Create();
        browser_->CreateWindow(frame_, 0, 0, 600, 400);
    }
    void TearDown() override {
        browser_->Close();
        browser_ = nullptr;
        wxFrame* frame = frame_;
        frame->Destroy();
        // The wait lets the queued deletion happen here, so the next test does not start with this
        // frame still pending.
        RunUntil([frame] { return !wxTheApp->IsScheduledForDestruction(frame); });
    }
    void Load(const std::string& path) {
        ASSERT_EQ(browser_->Navigate2(Variant(server_.Url(path))), S_OK);
        // The address is part of the condition because the page before may still read as idle and
        // complete just after Navigate2.
        ASSERT_TRUE(RunUntil([&] {
            return !browser_->Busy() && browser_->ReadyState() == webbrowser::kComplete &&
                   browser_->LocationURL() == server_.Url(path);
        }));
    }
    // The page's command target, as the panel's Find reaches it.
    std::int32_t Status() {
        ComPtr<IDispatch> doc = browser_->Document();
        if (!doc) return -1;
        ComPtr<IDispatch> target;
        EXPECT_EQ(doc->QueryInterface(webbrowser::IID_IOleCommandTarget, target.put_void()), S_OK);
        Variant status;
        EXPECT_EQ(com::CallMethod(target.get(), "QueryStatus", {Variant(std::int32_t{webbrowser::IDM_FIND})}, &status),
                  S_OK);
        // Exec runs only when the command is enabled. It opens the find window or brings it
        // forward, so calling Status() has that effect besides returning the flags.
        if (status.asI4() & webbrowser::OLECMDF_ENABLED) {
            EXPECT_EQ(com::CallMethod(target.get(), "Exec", {Variant(std::int32_t{webbrowser::IDM_FIND})}), S_OK);
        }
        return status.asI4();
    }
    // Clicks a button and waits for the search's answer; the result line.
    static std::string Press(wxWindow* find, const char* button) {
        auto* result = Child<wxStaticText>(find, "lblResult");
        // Emptied so that text seen afterwards comes from this click; a "3 matches" left by the
        // last press would end the wait at once.
        result->SetLabel("");
        auto* b = Child<wxButton>(find, button);
        wxCommandEvent click(wxEVT_BUTTON, b->GetId());
        click.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(RunUntil([&] { return !result->GetLabel().empty(); }, 10000)) << button;
        return result->GetLabel().utf8_string();
    }
    std::string Selected() {
        // The anchor of a match is a text node, so its parent is the paragraph: with the first
        // match selected the script gives "Apple@p1".
        return PageValue(browser_.get(), "window.getSelection().toString() + '@' + "
                                         "(window.getSelection().anchorNode && "
                                         "window.getSelection().anchorNode.parentNode.id)");
    }

    webbrowser::PageServer server_;
    wxFrame* frame_ = nullptr;
    ComPtr<WebBrowser> browser_;
};

TEST(FindResult, Texts) {
    EXPECT_EQ(webbrowser::FindResultText(false, 0, 1000), "Not found");
    EXPECT_EQ(webbrowser::FindResultText(true, 1, 1000), "1 match");
    EXPECT_EQ(webbrowser::FindResultText(true, 3, 1000), "3 matches");
    // The limit itself still gives an exact count; one more, 1001, gives "More than".
    EXPECT_EQ(webbrowser::FindResultText(true, 1000, 1000), "1000 matches");
    EXPECT_EQ(webbrowser::FindResultText(true, 1001, 1000), "More than 1000 matches");
}

TEST_F(FindTest, CountsStepsBothWaysReportsMissesAndHonoursCase) {
    // A view without a page has nothing to search.
    EXPECT_EQ(browser_->ExecWB(webbrowser::OLECMDID_FIND, 0, nullptr, nullptr), webbrowser::OLECMDERR_E_DISABLED);
    EXPECT_TRUE(FindWindows().empty());

    Load("/words.html");
    EXPECT_EQ(Status(), webbrowser::OLECMDF_SUPPORTED | webbrowser::OLECMDF_ENABLED);
    ASSERT_TRUE(RunUntil([] { return FindWindows().size() == 1; }));
    wxWindow* find = FindWindows()[0];
    EXPECT_EQ(wxGetTopLevelParent(find->GetParent()), frame_);
    auto* text = Child<wxTextCtrl>(find, "txtFind");
    ASSERT_TRUE(text);

    // Nothing typed: Next only gives the text box the focus.
    auto* next = Child<wxButton>(find, "cmdFindNext");
    wxCommandEvent click(wxEVT_BUTTON, next->GetId());
    next->GetEventHandler()->ProcessEvent(click);
    // No answer is expected, so there is no condition to wait for; events run for 100 ms to give
    // an unwanted one time to show up.
    testsupport::RunEventsFor(100);
    EXPECT_EQ(Child<wxStaticText>(find, "lblResult")->GetLabel(), "");

    text->SetValue("apple");
    EXPECT_EQ(Press(find, "cmdFindNext"), "3 matches");
    EXPECT_EQ(Selected(), "Apple@p1");
    // The count stays the same, yet Press() has emptied the line, so each step must write its
    // result anew.
    EXPECT_EQ(Press(find, "cmdFindNext"), "3 matches");
    EXPECT_EQ(Selected(), "apple@p2");
    Press(find, "cmdFindNext");
    EXPECT_EQ(Selected(), "apple@p3");
    Press(find, "cmdFindNext");
    EXPECT_EQ(Selected(), "Apple@p1") << "the search wraps round";
    Press(find, "cmdFindPrevious");
    EXPECT_EQ(Selected(), "apple@p3");
    Press(find, "cmdFindPrevious");
    EXPECT_EQ(Selected(), "apple@p2");

    text->SetValue("zebra");
    EXPECT_EQ(Press(find, "cmdFindNext"), "Not found");

    // Match case: "apple" is only the lower-case two; "APPLE" none.
    Child<wxCheckBox>(find, "ckMatchCase")->SetValue(true);
    // SetValue() on a check box sends no event, so the window has to take the new case from the
    // box itself when Next is pressed.
    text->SetValue("apple");
    EXPECT_EQ(Press(find, "cmdFindNext"), "2 matches");
    EXPECT_EQ(Selected(), "apple@p2");
    Press(find, "cmdFindNext");
    EXPECT_EQ(Selected(), "apple@p3");
    text->SetValue("APPLE");
    EXPECT_EQ(Press(find, "cmdFindNext"), "Not found");
    // Case off again is a new search, over all three.
    Child<wxCheckBox>(find, "ckMatchCase")->SetValue(false);
    // The text is still "APPLE", which just gave no match. Only the case setting differs, so 3
    // matches show that this alone is enough to start a new search.
    EXPECT_EQ(Press(find, "cmdFindNext"), "3 matches");

    // Asked again, the open window comes forward; there is never a second.
    EXPECT_EQ(Status(), 3);
    testsupport::RunEventsFor(100);
    ASSERT_EQ(FindWindows().size(), 1u);
    EXPECT_EQ(FindWindows()[0], find);

    // Cancel closes it.
    auto* cancel = dynamic_cast<wxButton*>(find->FindWindow(wxID_CANCEL));
    ASSERT_TRUE(cancel);
    wxCommandEvent cancelClick(wxEVT_BUTTON, wxID_CANCEL);
    cancel->GetEventHandler()->ProcessEvent(cancelClick);
    EXPECT_TRUE(RunUntil([] { return FindWindows().empty(); }, 5000));
}

TEST_F(FindTest, TheWindowGoesWithThePageAndWithTheView) {
    Load("/words.html");
    ASSERT_EQ(browser_->ExecWB(webbrowser::OLECMDID_FIND, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(FindWindows().size(), 1u);
    Child<wxTextCtrl>(FindWindows()[0], "txtFind")->SetValue("apple");
    EXPECT_EQ(Press(FindWindows()[0], "cmdFindNext"), "3 matches");
    // Another document: the window closes.
    Load("/other.html");
    EXPECT_TRUE(RunUntil([] { return FindWindows().empty(); }, 5000));

    ASSERT_EQ(browser_->ExecWB(webbrowser::OLECMDID_FIND, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(FindWindows().size(), 1u);
    Child<wxTextCtrl>(FindWindows()[0], "txtFind")->SetValue("apple");
    // A count of 1 comes from other.html; words.html would have given 3, so the new window is
    // searching the new page.
    EXPECT_EQ(Press(FindWindows()[0], "cmdFindNext"), "1 match");
    // The view goes while the window is open: it goes too, and nothing is
    // left that would search a view that no longer exists.
    browser_->Close();
    EXPECT_TRUE(RunUntil([] { return FindWindows().empty(); }, 5000));
    // Events run on after the window has gone, so a late callback that still used the closed view
    // would run inside this test. TearDown() then closes the view a second time.
    testsupport::RunEventsFor(100);
}

}  // namespace
