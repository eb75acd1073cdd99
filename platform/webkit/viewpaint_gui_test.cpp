// A page view hosted in a window redraws what a closing window over it
// uncovered, wherever that window was.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/popupwin.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"

#include <gtk/gtk.h>

namespace {

using webbrowser::PageServer;
using webbrowser::WebBrowser;

using testsupport::ScreenPixels;

class ViewRedraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureWxApp(); }
    void SetUp() override {
        // Colours change down the page, so a block left undrawn or drawn from
        // the wrong rows shows.
        server_.Add("bands.html",
                    "<html><body style='margin:0;height:100vh;overflow:hidden;"
                    "background:linear-gradient(#0060c0,#f0c000)'><p>bands</p></body></html>");
        frame_ = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxSize(820, 620));
        frame_->Show();
        browser_ = WebBrowser::Create();
        browser_->CreateWindow(frame_, 0, 0, 800, 600);
        ASSERT_EQ(browser_->Navigate2(Variant(server_.Url("/bands.html"))), S_OK);
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            return !browser_->Busy() && browser_->ReadyState() == webbrowser::kComplete;
        }, 20000));
        area_ = browser_->Window()->GetScreenRect();
    }
    void TearDown() override {
        browser_->Close();
        browser_ = nullptr;
        wxFrame* frame = frame_;
        frame->Destroy();
        testsupport::PumpUntil([frame] { return !wxTheApp->IsScheduledForDestruction(frame); });
    }
    // The view as the display shows it once the page is drawn and stopped drawing.
    std::vector<guchar> Settled() {
        std::vector<guchar> pixels;
        testsupport::SettledPixels(area_, pixels);
        return pixels;
    }

    PageServer server_;
    wxFrame* frame_ = nullptr;
    ComPtr<WebBrowser> browser_;
    wxRect area_;
};

TEST_F(ViewRedraw, WhatAClosingWindowUncoveredIsDrawnAgain) {
    const std::vector<guchar> before = Settled();
    ASSERT_FALSE(before.empty());
    // Places of the covering window in the view: fractions of its width and height.
    struct Place {
        const char* what;
        double x, y, w, h;
    };
    const Place places[] = {
        {"upper half", 0.2, 0.15, 0.5, 0.3},
        {"lower half", 0.3, 0.6, 0.4, 0.3},
        {"across the middle, off centre", 0.1, 0.3, 0.3, 0.5},
        {"a strip along the top", 0.0, 0.0, 1.0, 0.05},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        // Shown and closed the way a menu is.
        auto* cover = new wxPopupWindow(frame_);
        cover->SetBackgroundColour(*wxRED);
        cover->SetSize(area_.x + static_cast<int>(area_.width * p.x), area_.y + static_cast<int>(area_.height * p.y),
                       static_cast<int>(area_.width * p.w), static_cast<int>(area_.height * p.h));
        cover->Show();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return ScreenPixels(area_) != before; }, 20000)) << "never covered";
        cover->Destroy();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return ScreenPixels(area_) == before; }, 20000)) << "not redrawn";
    }
}

}  // namespace
