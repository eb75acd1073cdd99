// The link sink's click, step by step, against a panel of a recorded main
// window: what it answers and which marks of the panel it leaves.
#include <gtest/gtest.h>

#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"
#include "app/sinks/cLinksHTML.h"

namespace tabrelle {
namespace {

using testing::FakeControl;
using testing::RecordingPanelHost;

// A link as its click reads it; records what was asked.
struct FakeLink final : LinkClickSide {
    // The defaults describe an ordinary link: no window.open in the markup, an address that is
    // neither empty nor a script, no target. A test changes just the fields its branch of
    // LinkClick depends on.
    std::string markup = "<a href=\"x.html\">x</a>", href = "http://127.0.0.1/x.html", target;
    bool imageChild = false, takes = false;
    // Holds the questions in the order LinkClick put them, so a test can also see which ones it
    // skipped.
    std::vector<std::string> asked;
    void SetContextElement() override { asked.push_back("context"); }
    std::string OuterHTML() override {
        asked.push_back("outerHTML");
        return markup;
    }
    std::string Href() override {
        asked.push_back("href");
        return href;
    }
    std::string TargetTest(bool area) override {
        asked.push_back(area ? "pathname" : "mimeType");
        return target;
    }
    bool HasImageChild() override {
        asked.push_back("children");
        return imageChild;
    }
    bool ImageHyperLink(const std::string& h) override {
        asked.push_back("imageHyperLink " + h);
        return takes;
    }
};

class LinkClickTest : public ::testing::Test {
protected:
    // Flags, Settings and Panels are program-wide, so they are reset here, or marks from an
    // earlier test would steer this one. Host and report are installed before InitPanelRegistry
    // sets up panel 0.
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool, bool) { reports.push_back(t); });
        InitPanelRegistry();
    }
    void TearDown() override {
        // The sinks go while the host and the report hook still exist; both point into this
        // fixture and must be unhooked before it is destroyed.
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        // A report made during a test of this fixture, or while the sinks were cleared, fails that
        // test. The streamed front() is evaluated only on failure, when the list is not empty.
        EXPECT_TRUE(reports.empty()) << reports.front();
    }
    cSinkArrayClass& P() { return Panel(0); }
    bool ClickWindowOpened() { return host.On(0, PanelTimer::ResetUserClicked); }
    RecordingPanelHost host;
    std::vector<std::string> reports;
};

TEST_F(LinkClickTest, APlainLinkOpensTheClickWindowAndGoesAhead) {
    FakeLink l;
    EXPECT_TRUE(LinkClick(false, 3, P(), l));
    EXPECT_TRUE(ClickWindowOpened());
    EXPECT_TRUE(P().UserClicked);
    EXPECT_TRUE(P().Navigating);
    EXPECT_EQ(P().FrameUserClicked, 3);
    EXPECT_FALSE(P().JavaScriptBailOut);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON");
    // There is no children, mimeType or imageHyperLink entry: outside marking mode, and with an
    // address that is no script, those questions are not asked.
    EXPECT_EQ(l.asked, (std::vector<std::string>{"context", "outerHTML", "href"}));

    // The pop-up setting is written on every click.
    Settings.StopPopUps = false;
    EXPECT_TRUE(LinkClick(true, 0, P(), l));
    EXPECT_EQ(host.status[6], "Stop PopUps: OFF");
}

TEST_F(LinkClickTest, AnOverrideCancelsOneClickAndAnOpenedWindowKeepsTheClickWindowShut) {
    FakeLink l;
    P().ClickOverRide = true;
    EXPECT_FALSE(LinkClick(false, 0, P(), l));
    EXPECT_FALSE(P().ClickOverRide);
    EXPECT_FALSE(P().UserClicked);
    EXPECT_TRUE(LinkClick(false, 0, P(), l)) << "only once";

    // The click that went ahead above left these marks and a running timer behind; without
    // clearing them the checks below would see the earlier click.
    P().UserClicked = false;
    P().Navigating = false;
    P().OpenedNewWindow = true;
    host.timers.clear();
    EXPECT_TRUE(LinkClick(false, 0, P(), l));
    EXPECT_FALSE(ClickWindowOpened());
    EXPECT_FALSE(P().Navigating);
}

// Each row gives what LinkClick reads and the results it must leave. A script address with a real
// target sets both the bail-out and the script mark. An empty target, or the bare rest ') that
// go('') leaves as a path, sets the script mark alone.
TEST_F(LinkClickTest, ScriptLinksAreMarkedForTheDocumentsHandler) {
    struct Case {
        const char* name;
        bool area;
        std::string markup, href, target;
        bool answer, bailOut, userClicked, scriptClick;
    } cases[] = {
        {"window.open in the markup", false, "<a onclick=\"Window.Open('p.html')\" href=\"p.html\">", "http://h/p.html",
         "", false, true, false, false},
        {"empty href", false, "<a>", "", "", true, true, true, false},
        {"script with a target", false, "<a>", "JavaScript:go('a.htm')", "HTM File", true, true, true, true},
        {"script without a target", false, "<a>", "javascript:void(0)", "", true, false, true, true},
        {"area script with a path", true, "<area>", "javascript:go('a.htm')", "a.htm", true, true, true, true},
        {"area script whose path is a closing quote", true, "<area>", "javascript:go('')", "')", true, false, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share panel 0, so marks left by one row would hide a missing write in the next.
        P().UserClicked = P().JavaScriptBailOut = P().JavaScriptClick = false;
        Panels.JavaScriptClicked = false;
        FakeLink l;
        l.markup = c.markup;
        l.href = c.href;
        l.target = c.target;
        EXPECT_EQ(LinkClick(c.area, 2, P(), l), c.answer);
        EXPECT_EQ(P().JavaScriptBailOut, c.bailOut);
        EXPECT_EQ(P().UserClicked, c.userClicked);
        EXPECT_EQ(P().JavaScriptClick, c.scriptClick);
        EXPECT_EQ(Panels.JavaScriptClicked, c.scriptClick);
        EXPECT_EQ(P().FrameUserClicked, 2);
    }
}

TEST_F(LinkClickTest, MarkingModeHandsImageLinksToTheImageSinkButNotLinksAroundPictures) {
    Flags.MarkImagesMode = true;
    FakeLink around;
    around.imageChild = true;
    around.takes = true;
    EXPECT_TRUE(LinkClick(false, 0, P(), around));
    // With position 0 rfind matches just the start, which is needed because the log entry carries
    // the address after the name. The picture inside the link keeps it from the image sink even
    // though takes is true.
    for (const auto& a : around.asked) EXPECT_EQ(a.rfind("imageHyperLink", 0), std::string::npos);

    FakeLink file;
    file.href = "http://h/big.jpg";
    file.takes = true;
    // Set beforehand so that the False below proves LinkClick takes the mark back when the image
    // sink accepts the address.
    P().UserClicked = true;
    EXPECT_FALSE(LinkClick(true, 0, P(), file));
    EXPECT_FALSE(P().UserClicked);
    EXPECT_TRUE(P().ClickOverRide);
    EXPECT_EQ(file.asked, (std::vector<std::string>{"context", "outerHTML", "children", "href",
                                                    "imageHyperLink http://h/big.jpg"}));

    // A link the image sink does not take goes on as an ordinary click.
    P().ClickOverRide = false;
    FakeLink page;
    EXPECT_TRUE(LinkClick(false, 0, P(), page));
    EXPECT_TRUE(P().UserClicked);
}

TEST(LinkSink, HooksAnchorsAndAreasByTheirClassOnly) {
    auto element = com::MakeObject<testing::FakeDocument>();
    cLinksHTML s;
    EXPECT_EQ(LinkTypeName("A"), "HTMLAnchorElement");
    EXPECT_EQ(LinkTypeName("AREA"), "HTMLAreaElement");
    EXPECT_EQ(LinkTypeName("a"), "") << "a link of another kind of document";
    // A class that is neither anchor nor area leaves the sink without a link, yet the two numbers
    // are stored.
    s.SetLink(ComPtr<IDispatch>(element.get()), "HTMLDivElement", 4, 5);
    EXPECT_FALSE(s.GetLink());
    EXPECT_EQ(s.WebNum, 4);
    EXPECT_EQ(s.ElemNum, 5);
    s.SetLink(ComPtr<IDispatch>(element.get()), "HTMLAreaElement", 1, 2);
    EXPECT_EQ(s.GetLink().get(), static_cast<IDispatch*>(element.get()));
    EXPECT_TRUE(s.IsArea());
    s.SetLink(ComPtr<IDispatch>(element.get()), "HTMLAnchorElement", 1, 2);
    EXPECT_FALSE(s.IsArea());
    EXPECT_TRUE(s.GetLink());
}

}  // namespace
}  // namespace tabrelle
