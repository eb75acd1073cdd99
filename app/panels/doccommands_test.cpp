// The page commands' targets and failures: the document last clicked in,
// the notice for a page without frames, and a clicked document that is gone.
#include <gtest/gtest.h>

#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/doccommands.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"

namespace tabrelle {
namespace {

using testing::FakeControl;
using testing::RecordingPanelHost;

// The part of a report the tests check; the hook's third argument is dropped.
struct Report {
    std::string text;
    bool isError;
};

// Sets up panel 0 on a recording host and collects the reports, so that a test can check a
// command's failure by its text and error flag.
class DocCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Globals shared between tests, reset so that none sees another's state.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
        InitPanelRegistry();
    }
    void TearDown() override {
        // Panels are cleared while the host is still set; then the hook and the host pointer go,
        // as both refer to this fixture.
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    RecordingPanelHost host;
    std::vector<Report> reports;
};

TEST_F(DocCommands, FramePropertiesOnAPageWithoutFramesIsANotice) {
    // The precondition for the notice: above 0, the command would go to the clicked document's
    // sink.
    ASSERT_LE(Panel(0).UboundSink_Array(), 0);
    doccommands::DocFrameProperties(Panel(0));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Page does not contain Frames or Embedded Objects.");
    EXPECT_FALSE(reports[0].isError);
}

TEST_F(DocCommands, AClickedDocumentThatIsGoneIsASubscriptErrorUnderTheCommandsLabel) {
    // The panel has no document 4, so each command that goes through Clicked fails at the lookup.
    // DocFramePrint ignores this value and fails on its own argument, 3.
    Panel(0).FrameUserClicked = 4;
    struct Case {
        std::function<void()> run;
        const char* label;
    } cases[] = {
        {[] { doccommands::SaveTargetAS(Panel(0)); }, "Error: SinkArrayClass SaveTarget Module \r\n"},
        {[] { doccommands::SaveImageAs(Panel(0)); }, "Error: SinkArrayClass SaveImagesAs Module\r\n"},
        {[] { doccommands::PrintFrame(Panel(0)); }, "Error: SinkArrayClass PrintFrame Module\r\n"},
        {[] { doccommands::DocFramePrint(Panel(0), 3); }, "Error: SinkArrayClass DocFramePrint Module\r\n"},
        {[] { EXPECT_EQ(doccommands::SelectionText(Panel(0), true), ""); },
         "Error: SinkArrayClass SelectionText Module\r\n"},
        {[] { EXPECT_FALSE(doccommands::ActiveElement(Panel(0))); }, "Error: SinkArrayClass ActiveElement Function\r\n"},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so the count of 1 belongs to this command alone.
        reports.clear();
        c.run();
        ASSERT_EQ(reports.size(), 1u) << c.label;
        EXPECT_TRUE(reports[0].isError);
        // Compares the start of the text only: label, line break, then number 9.
        EXPECT_EQ(reports[0].text.rfind(std::string(c.label) + "Error #: 9\r\n", 0), 0u) << reports[0].text;
    }
}

TEST_F(DocCommands, TopDocumentCommandsNeedTheWrapper) {
    // With the wrapper gone, Find must stop with error 91 before it reaches FindText.
    Panel(0).BrowserWrapper.reset();
    doccommands::Find(Panel(0));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text.rfind("Error: SinkArrayClass Find Module\r\nError #: 91\r\n", 0), 0u) << reports[0].text;
}

}  // namespace
}  // namespace tabrelle
