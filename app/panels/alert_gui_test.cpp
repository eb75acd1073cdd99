// A real page that changes size between countdown reloads raises the
// page-change alert: the alarm text and a mail taken by a real SMTP server
// on 127.0.0.1:25 (run in a private network namespace).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/programstate.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "platform/smtp/smtp_testing.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
namespace id = browserhost::id;

// Runs once before the first test: starts wxWidgets and registers the browser module that the
// panels create their control from.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        // Both environment variables must be set before the program starts, because their values
        // go straight into strings. The command's own output is discarded, which leaves the exit
        // status as the sole result.
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// One captured panel report. The callback's third argument is not kept.
struct Report {
    std::string text;
    bool isError;
};

// Runs one panel in a real window against a local page server and mail server. Tests drive the
// countdown by hand: serve a version, reload, wait until it shows, then run the page-finished
// step.
class PageAlert : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops at once when the mail server could not start, since later checks on received mail
        // would mean nothing.
        ASSERT_TRUE(mail.ok());
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Settings.DetectPageChanges = true;
        // The sizes in the tests are chosen around this value: a growth of 100 must stay quiet and
        // 101 must raise the alert.
        Settings.SizeChangeThreshold = 100;
        Settings.PageSizeIgnoreOtherDomains = true;
        Settings.DialogBoxAlerts = true;
        Settings.SendEMailAlerts = true;
        // The closing ";" leaves an empty piece after it, which must not become a second
        // recipient.
        Settings.MailAddress = "watch@example.org;";
        Settings.SMTPServer = "127.0.0.1";
        Settings.SMTPFrom = "Page Watch <bot@example.org>";
        // With no seconds to count down, each tick of the panel's timer reloads the page at once.
        Settings.SingleModeTimer = 0;
        Panels = PanelRegistry{};
        frame = new wxFrame(nullptr, wxID_ANY, "alerts", wxPoint(0, 0), wxSize(640, 480));
        frame->Show();
        host = std::make_unique<WxPanelHost>(frame);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        // The host and the report callback are in place before the registry is set up, so panel
        // code can reach them from the start.
        SetPanelHost(host.get());
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
        InitPanelRegistry();
    }
    // Panels and sinks go first, while their host still exists. The global callback and host
    // pointer are cleared before the host is destroyed, so neither is left pointing at this
    // fixture.
    void TearDown() override {
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        wxFrame* f = frame;
        f->Destroy();
        // Destroy only schedules a top-level window for deletion. Pumping until it is gone keeps
        // it from reaching into the next test.
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    std::string Title() {
        std::vector<Variant> none;
        Variant doc, title;
        com::InvokeId(PanelBrowser(0).get(), id::Document, DISPATCH_METHOD, none, &doc);
        // Before a document exists there is no title to ask for; the empty answer simply keeps
        // Shows waiting.
        if (!doc.isObject()) return "";
        com::GetProperty(doc.asDispatch().get(), "title", &title);
        return title.asString();
    }
    bool Busy() {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(0).get(), id::Busy, DISPATCH_PROPERTYGET, none, &r);
        return r.asBool();
    }
    // The page with `extra` more characters of body text than version 0.
    void Later() {
        // The server answers a revalidation by the file's time in whole
        // seconds: a new version must carry a later second.
        while (std::time(nullptr) <= lastWrite) testsupport::PumpUntil([] { return false; }, 50);
        // Remembers the second of the coming write. If this is 100, the next version waits until
        // the clock reads 101.
        lastWrite = std::time(nullptr);
    }
    // The title carries the version so that Shows can tell a new page from the old one. One-digit
    // versions give titles of equal length, so `extra` alone changes the page's size.
    void Serve(int version, int extra) {
        Later();
        pages.Add("watch.html", "<html><head><title>v" + std::to_string(version) + "</title></head><body>" +
                                    std::string(1000 + static_cast<std::size_t>(extra), 'x') + "</body></html>");
    }
    // The title alone can appear while the page is still loading, so the browser must also be idle
    // and the panel must have seen the document finish. Gives up after 20 seconds.
    bool Shows(int version) {
        return testsupport::PumpUntil([&] {
            return Title() == "v" + std::to_string(version) && !Busy() && Panel(0).BrowserWrapper->DocFinished;
        }, 20000);
    }
    // The countdown's tick and the page-finished tick, as the main window runs them.
    void ReloadAndFinish(int version, bool framed = false) {
        // Advances the host's clock by one second. The callback gets a control index, which has to
        // be turned into a panel number first, and timers other than the countdown's are ignored.
        host->Advance(1000, [](int c, PanelTimer t) {
            const std::int16_t p = FindPanelByControlIndex(static_cast<std::int16_t>(c));
            if (p >= 0 && t == PanelTimer::SingleMode) Panel(p).Timer_SingleMode();
        });
        ASSERT_TRUE(Shows(version)) << "shows " << Title() << " after " << Panel(0).ReloadCounter << " reloads";
        if (framed) {
            // A frame has a sink of its own, so an upper bound of 1 means the page and its frame
            // are both present.
            ASSERT_TRUE(testsupport::PumpUntil([] { return Panel(0).UboundSink_Array() >= 1; }));
        }
        Panel(0).PageFinishedLoading();
    }

    smtptesting::SmtpSink mail;
    webbrowser::PageServer pages;
    // Deleted through Destroy in TearDown, as wxWidgets windows are, and therefore held as a plain
    // pointer.
    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    std::vector<Report> reports;
    // Zero lets the first version be served without waiting.
    std::time_t lastWrite = 0;
};

TEST_F(PageAlert, AChangeAboveTheThresholdAlertsByDialogAndMailAndRebases) {
    Serve(0, 0);
    // The first load is an ordinary navigation. It sets the base size and is not counted as a
    // reload.
    NavigatePanel(0, Variant(pages.Url("/watch.html")), false, false, Variant(""));
    ASSERT_TRUE(Shows(0));
    Panel(0).PageFinishedLoading();
    ASSERT_FALSE(Panel(0).PageSizeTrigger);
    const std::int32_t base = Panel(0).BaseSize;
    ASSERT_GT(base, 1000);
    StartAutoLoading(0);

    // Exactly the threshold: no alert, the base stays.
    Serve(1, 100);
    // The growth is 100, which is not above the threshold of 100.
    ReloadAndFinish(1);
    EXPECT_EQ(Panel(0).CurrentSize, base + 100);
    EXPECT_EQ(Panel(0).BaseSize, base);
    EXPECT_TRUE(reports.empty()) << reports[0].text;
    EXPECT_TRUE(mail.Messages().empty());

    // One more: the alert, and the new size becomes the base. The alarm
    // goes to the program's own alarm dialog this time.
    SetPanelReport(nullptr);
    Serve(2, 101);
    // Measured against the unchanged base, the growth is now 101, one above the threshold.
    ReloadAndFinish(2);
    EXPECT_EQ(Panel(0).BaseSize, base + 101);
    frmAlarmDialog* alarm = LoadAlarmDialog();
    EXPECT_TRUE(alarm->IsShown());
    std::string shown = alarm->MessageText();
    std::replace(shown.begin(), shown.end(), '\n', ' ');  // the label wraps its lines
    EXPECT_EQ(shown, "The Web Page Monitored at 127.0.0.1, has Changed Size.");
    UnloadAlarmDialog();
    SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
    const auto got = mail.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rcptTo, (std::vector<std::string>{"watch@example.org"}));
    EXPECT_EQ(got[0].mailFrom, "bot@example.org");
    EXPECT_EQ(got[0].Header("Subject"), "Tabrelle Alert!");
    // Checks the start of the body only, since the date follows the text.
    EXPECT_EQ(got[0].body.rfind("The Web Page Monitored at 127.0.0.1, has Changed Size.\r\n", 0), 0u);

    // Compared with the page that raised the alert: 101 more than the first base is no change now.
    Serve(3, 101);
    // The size equals that of version 2. Had the first base been kept, the difference would again
    // be 101 and a second mail would arrive.
    ReloadAndFinish(3);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(mail.Messages().size(), 1u);
    EXPECT_EQ(Panel(0).ReloadCounter, 3);
}

TEST_F(PageAlert, AFailedMailIsReportedOnceAndTheCountdownGoesOn) {
    // The test mail server turns this recipient down with error 550. With the dialog alert off,
    // the mail failure is the only report expected.
    Settings.MailAddress = "refuse@example.org";
    Settings.DialogBoxAlerts = false;
    Serve(0, 0);
    NavigatePanel(0, Variant(pages.Url("/watch.html")), false, false, Variant(""));
    ASSERT_TRUE(Shows(0));
    Panel(0).PageFinishedLoading();
    StartAutoLoading(0);
    Serve(1, 500);
    ReloadAndFinish(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].isError);
    EXPECT_EQ(reports[0].text.rfind("Sending EMail Alert - Error Number: 550\r\n", 0), 0u) << reports[0].text;
    // The failed mail must leave the panel auto-loading, so that the next tick reloads again.
    EXPECT_TRUE(Panel(0).AutoLoading);
    Serve(2, 0);
    ReloadAndFinish(2);
    // Two reloads prove the countdown survived; reports raised by the second one are not checked.
    EXPECT_EQ(Panel(0).ReloadCounter, 2);
}

TEST_F(PageAlert, AFrameFromAnotherHostCountsOnlyWhenOtherHostsAreMeasured) {
    // Waits once and then writes both files, so both carry a later second than the version before.
    // The outer page's text keeps its length; only the framed page's text varies.
    auto serve = [&](int version, int adText) {
        Later();
        pages.Add("ad.html", "<html><body>" + std::string(static_cast<std::size_t>(adText), 'a') + "</body></html>");
        pages.Add("watch.html", "<html><head><title>v" + std::to_string(version) + "</title></head><body>" +
                                    std::string(1000, 'x') +
                                    "<iframe src='http://localhost:PORT/ad.html'></iframe></body></html>");
    };
    serve(0, 10);
    NavigatePanel(0, Variant(pages.Url("/watch.html")), false, false, Variant(""));
    ASSERT_TRUE(Shows(0));
    ASSERT_TRUE(testsupport::PumpUntil([] { return Panel(0).UboundSink_Array() >= 1; }));
    Panel(0).PageFinishedLoading();
    StartAutoLoading(0);

    // The frame's text grows from 10 to 500 characters. That is 490 more, well above the
    // threshold, yet it must stay quiet because localhost is not the page's host 127.0.0.1.
    serve(1, 500);
    ReloadAndFinish(1, true);
    EXPECT_TRUE(reports.empty()) << reports[0].text;
    EXPECT_TRUE(mail.Messages().empty());

    // The framed text stays at 500 characters in the next version, so the alert must come from now
    // measuring the frame and not from a change in it.
    Settings.PageSizeIgnoreOtherDomains = false;
    Settings.SendEMailAlerts = false;
    serve(2, 500);
    ReloadAndFinish(2, true);
    ASSERT_EQ(reports.size(), 1u) << "frame counted: " << Panel(0).CurrentTextSize << " vs " << Panel(0).BaseTextSize
                                  << ", sinks " << Panel(0).UboundSink_Array() + 1;
    EXPECT_EQ(reports[0].text, "The Web Page Monitored at 127.0.0.1, has Changed Size.");
}

}  // namespace
}  // namespace tabrelle
