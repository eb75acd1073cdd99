// Link captions, slide-show images, the referring page a listed link is
// opened with, and the slide-show counts of active and background panels.
#include <gtest/gtest.h>

#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/links.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"

namespace tabrelle {
namespace {

using testing::FakeControl;
using testing::RecordingPanelHost;

// The caption is the text, " | " and the address; with no text the separator is dropped too and
// the address stands alone.
TEST(LinkRecords, CaptionIsTextAndAddressCutTo65Characters) {
    EXPECT_EQ(links::LinkCaption("", "http://a/b.html"), "http://a/b.html");
    EXPECT_EQ(links::LinkCaption("Home", "http://a/"), "Home | http://a/");
    // 19 characters of address and 80 of x make 99, so the cut at 65 keeps the first 46 x.
    const std::string longHref = "http://example.com/" + std::string(80, 'x');
    EXPECT_EQ(links::LinkCaption("", longHref), longHref.substr(0, 65));
    // "Text | " puts 7 characters before the 99; the limit holds for the joined caption, not for
    // the address by itself.
    EXPECT_EQ(links::LinkCaption("Text", longHref).size(), 65u);
    // Cut between characters, never inside one.
    std::string wide;
    for (int i = 0; i < 70; ++i) wide += "\xc3\xa9";  // é
    // é takes two bytes in UTF-8, so 65 whole characters are 130 bytes.
    EXPECT_EQ(links::LinkCaption(wide, "").size(), 65u * 2);
}

// The match ignores case, as a.JPG shows. In a.jpg?size=2 the last dot is followed by
// "jpg?size=2", which is not in the list, so the link does not count as an image.
TEST(LinkRecords, SlideShowImagesByTheTextAfterTheLastDot) {
    const std::vector<std::string> ext{"jpg", "jpeg", "gif", "giff", "bmp"};
    struct Case {
        const char* href;
        bool image;
    } cases[] = {
        {"http://h/pics/a.JPG", true},     {"http://h/a.jpeg", true},   {"http://h/a.gif", true},
        {"http://h/a.jpg?size=2", false},  {"http://h/a.jpg#top", false}, {"http://h/show.php", false},
        {"http://localhost/a", false},     {"", false},                 {"http://h/a.png", false},
        {"http://h/x.jpg/page?x=a.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(links::IsSlideShowImage(c.href, ext), c.image) << c.href;
}

// The result is a complete header line with its closing CR LF; an address that does not qualify
// gives an empty string, so no header is sent.
TEST(LinkRecords, ARefererGoesOnlyWithAValidWebAddress) {
    EXPECT_EQ(links::RefererHeader("http://127.0.0.1:8080/a.html"), "Referer: http://127.0.0.1:8080/a.html\r\n");
    EXPECT_EQ(links::RefererHeader("https://example.com/"), "Referer: https://example.com/\r\n");
    for (const char* bad : {"", "about:blank", "file:///tmp/a.html", "javascript:alert(1)", "http://",
                            "http://a/\r\nX-Evil: 1", "not a url"})
        EXPECT_EQ(links::RefererHeader(bad), "") << bad;
}

// Sets the program-wide flags, settings and panels afresh for each test, then makes the registry's
// panels with panel 0 in front. Tests use panel 1 as the background panel.
class LinkPanels : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.ImageSlideShowMM = {"jpg", "jpeg", "gif", "giff", "bmp"};
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        // Reports are collected instead of shown, so a test can check that a call trapped an error
        // or raised none.
        SetPanelReport([this](const std::string& t, bool, bool) { reports.push_back(t); });
        // These controls have no Busy for the links menu to read.
        Steps().enumLinksMenu = nullptr;
        InitPanelRegistry();
        std::int16_t n = -1;
        // A fatal failure here keeps the test body from running, so no test goes on without the
        // added panel.
        ASSERT_TRUE(AddWebBrowser(n, Variant(std::string("http://127.0.0.1/b")), Variant(""), false));
        SelectPanel(0);
    }
    // The report callback and the host both point into this fixture and must be taken away before
    // it is destroyed. The last call puts back the enumLinksMenu step that SetUp cleared.
    void TearDown() override {
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        links::InstallLinkSteps();
    }
    // Writes the records directly, without a page to read them from. linksDimensioned has to be
    // set by hand, and page.html becomes the referring page of every record.
    void Fill(cSinkArrayClass& p, const std::vector<std::string>& hrefs) {
        p.LinksArray.clear();
        for (const auto& h : hrefs) p.LinksArray.push_back(LinkRecord{h, "", "http://127.0.0.1/page.html", h, false});
        p.linksDimensioned = true;
    }
    RecordingPanelHost host;
    std::vector<std::string> reports;
};

TEST_F(LinkPanels, OnlyTheActivePanelCountsTheProgramWideSlideShowImages) {
    // a.jpg and c.bmp count; b.gif?x does not, because of its query, so the total is 2 of 4.
    Fill(Panel(0), {"http://h/a.jpg", "http://h/b.gif?x", "http://h/c.bmp", "http://h/d.html"});
    Fill(Panel(1), {"http://h/e.jpg"});
    // 7 matches neither panel's total, so a wrong write to the shared count would show.
    SlideShowImageCount = 7;
    links::enumSSImages(Panel(1));
    EXPECT_EQ(Panel(1).SlideShowImageTotal, 1);
    EXPECT_EQ(SlideShowImageCount, 7) << "a background panel leaves the active panel's count";
    links::enumSSImages(Panel(0));
    EXPECT_EQ(Panel(0).SlideShowImageTotal, 2);
    EXPECT_EQ(SlideShowImageCount, 2);
    EXPECT_TRUE(Panel(0).Links_IsSSImage(0));
    EXPECT_FALSE(Panel(0).Links_IsSSImage(1));
    EXPECT_TRUE(Panel(0).Links_IsSSImage(2));

    // The button follows only a panel that has images.
    host.enabled.clear();
    links::ToggleSSButton(Panel(1));
    EXPECT_FALSE(host.enabled.at("Toolbar2:SlideShow")) << "a background panel disables it";
    Panel(0).SlideShowImageTotal = 0;
    host.enabled.clear();
    links::ToggleSSButton(Panel(0));
    EXPECT_EQ(host.enabled.count("Toolbar2:SlideShow"), 0u) << "no images: left as it was";

    // A stop request ends the marking early.
    Fill(Panel(0), {"http://h/a.jpg"});
    // Fill has just made the record unmarked, so a mark found afterwards could come only from
    // enumSSImages ignoring the stop.
    Panel(0).SetStopLinks = true;
    links::enumSSImages(Panel(0));
    EXPECT_FALSE(Panel(0).Links_IsSSImage(0));
    // The streamed front() is evaluated only when the check fails, that is, when there is a report
    // to show.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(LinkPanels, AListedLinkOpensInTheActivePanelWithItsPageAsReferer) {
    Fill(Panel(1), {"http://127.0.0.1/x.html", "http://127.0.0.1/y.html"});
    Panel(1).LinksArray[1].ParentURL = "about:blank";
    // The control is found through MapArray, because a panel's number need not be the index of its
    // control.
    FakeControl& active = *host.controls.at(Panels.MapArray.at(0));
    links::LoadLinkArrayURL(Panel(1), Variant(std::int16_t{0}));
    ASSERT_FALSE(active.navigations.empty()) << "the active panel navigates, not the record's own";
    EXPECT_EQ(active.navigations.back(), "http://127.0.0.1/x.html");
    EXPECT_EQ(active.headers.back(), "Referer: http://127.0.0.1/page.html\r\n");
    // The index may also arrive as text: "1" picks the second record.
    links::LoadLinkArrayURL(Panel(1), Variant(std::string("1")));
    EXPECT_EQ(active.navigations.back(), "http://127.0.0.1/y.html");
    EXPECT_EQ(active.headers.back(), "") << "no Referer from a page that is no web address";
    EXPECT_TRUE(reports.empty());

    links::LoadLinkArrayURL(Panel(1), Variant(std::int16_t{5}));
    ASSERT_EQ(reports.size(), 1u);
    // Index 5 lies past the two records. The error is trapped and reported rather than thrown, and
    // only the start of the report is compared.
    EXPECT_EQ(reports[0].rfind("Error: SinkArrayClass LoadLinkArrayURL Module\r\nError #: 9\r\n", 0), 0u) << reports[0];
}

// Runs outside the LinkPanels fixture, whose SetUp clears enumLinksMenu.
TEST(LinkSteps, ThePanelsStepsAreTheLinkRecordsOnes) {
    EXPECT_TRUE(Steps().enumLinksMenu);
    EXPECT_TRUE(Steps().ToggleSSButton);
}

TEST_F(LinkPanels, ReDimensioningKeepsOrEmptiesTheRecords) {
    Fill(Panel(0), {"a", "b"});
    // The argument is an upper bound: 3 makes four records, and the two existing ones keep their
    // places.
    links::reDimLinksArray(Panel(0), 3, true);
    EXPECT_EQ(Panel(0).UboundLinksArray(), 3);
    EXPECT_EQ(Panel(0).Links_hRef(1), "b");
    links::reDimLinksArray(Panel(0), 1, false);
    EXPECT_EQ(Panel(0).UboundLinksArray(), 1);
    EXPECT_EQ(Panel(0).Links_hRef(0), "");
}

}  // namespace
}  // namespace tabrelle
