// The page context menu's choice: which menu for which kind, and how each
// menu's items are set.
#include <gtest/gtest.h>

#include <map>

#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/contextmenu.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"

namespace tabrelle::contextmenu {
namespace {

// What the menu items would hold after a list of changes. Reading an item that was never set
// through [] gives false or "", so EXPECT_FALSE alone does not prove that a change was made.
struct State {
    std::map<std::string, bool> enabled;
    std::map<std::string, std::string> captions;
};
// Replays the changes in order, as ShowNow does on the host. An earlier state passed as s stands
// for items that keep their settings from one menu to the next.
State Apply(Menu m, const Facts& f, State s = {}) {
    for (const auto& c : Choices(m, f)) {
        if (c.setEnabled) s.enabled[c.item] = c.enabled;
        if (c.setCaption) s.captions[c.item] = c.caption;
    }
    return s;
}

TEST(ContextMenuChoice, KindsPickTheirMenuOrLeaveTheEnginesOwn) {
    // Covers each listed kind, and 0, 9, 10, 11 and -1 for the default branch.
    struct Case {
        std::int32_t kind;
        Menu menu;
    } cases[] = {{0, Menu::Page},    {1, Menu::Image}, {2, Menu::Control}, {3, Menu::None},  {4, Menu::None},
                 {5, Menu::Link},    {6, Menu::None},  {7, Menu::Image},   {8, Menu::Image}, {9, Menu::Page},
                 {10, Menu::Page},   {11, Menu::Page}, {-1, Menu::Page}};
    for (const auto& c : cases) EXPECT_EQ(MenuFor(c.kind), c.menu) << c.kind;
    EXPECT_STREQ(MenuName(Menu::Image), "mnuRPRC_Img");
    EXPECT_STREQ(MenuName(Menu::Page), "mnuRPRC_Doc");
}

TEST(ContextMenuChoice, ALinkedImageNamesWhatItsLinkSaves) {
    // The words may stand anywhere in the type and in either case; an empty type gives 0.
    EXPECT_EQ(LinkKind("JPEG Image"), 1);
    EXPECT_EQ(LinkKind("gif image"), 1);
    EXPECT_EQ(LinkKind("Movie Clip"), 2);
    EXPECT_EQ(LinkKind("HTML Document"), 0);
    EXPECT_EQ(LinkKind(""), 0);

    const char* linkItems[] = {"mnuRPRC_Img_OpenLink", "mnuRPRC_Img_OpenLinkNewPanel", "mnuRPRC_Img_SaveLinkedImage",
                               "mnuRPRC_Img_CopyHref", "mnuRPRC_Img_Link_Prop"};
    Facts f;
    f.linked = true;
    struct Case {
        int kind;
        const char* caption;
    } cases[] = {{1, "Save Linked Image File..."}, {2, "Save Linked Movie File..."}, {0, "Save Target..."}};
    // The kind changes only the caption: all five link items must be on in each round. The loop
    // ends with linkKind 0, which the part below builds on.
    for (const auto& c : cases) {
        f.linkKind = c.kind;
        State s = Apply(Menu::Image, f);
        for (const char* item : linkItems) EXPECT_TRUE(s.enabled[item]) << item;
        EXPECT_EQ(s.captions["mnuRPRC_Img_SaveLinkedImage"], c.caption);
    }
    // Not linked: the five go off and the caption stays as last given.
    State before = Apply(Menu::Image, f);
    // Default facts: no link and no frames.
    Facts plain;
    State s = Apply(Menu::Image, plain, before);
    for (const char* item : linkItems) EXPECT_FALSE(s.enabled[item]) << item;
    // The text comes from the state passed in, made with linkKind 0; the unlinked list holds no
    // caption change that could replace it.
    EXPECT_EQ(s.captions["mnuRPRC_Img_SaveLinkedImage"], "Save Target...");
    // Five link items plus Frame_Prop make 6; a caption entry would make it 7.
    EXPECT_EQ(Choices(Menu::Image, plain).size(), 6u) << "five link items and the frame item, no caption";
}

TEST(ContextMenuChoice, FramePropertiesOnlyForAClickInAFrame) {
    Facts f;
    struct Case {
        std::int16_t ubound, clicked;
        bool on;
    } cases[] = {{0, 0, false}, {2, 0, false}, {2, 1, true}, {1, 1, true}, {0, 1, false}};
    // The pair 2,0 is a click in the top document of a page with frames, and 0,1 a frame number on
    // a page without them. Each fails one half of the condition, so both halves are needed.
    for (const auto& c : cases) {
        f.uboundSinks = c.ubound;
        f.frameUserClicked = c.clicked;
        EXPECT_EQ(Apply(Menu::Image, f).enabled["mnuRPRC_Img_Frame_Prop"], c.on) << c.ubound << "," << c.clicked;
    }
}

TEST(ContextMenuChoice, FormControlItemsFollowTypeValueClipboardSelectionAndUndo) {
    // Listed in the order in which Choices turns the items off; the loop below compares position
    // by position.
    const char* all[] = {"mnuRPRC_Ctrl_Paste", "mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Delete", "mnuRPRC_Ctrl_SelectAll",
                         "mnuRPRC_Ctrl_Undo", "mnuRPRC_Ctrl_Copy"};
    // Everything set from scratch, in this order.
    Facts none;
    auto first = Choices(Menu::Control, none);
    // With no fact set, only the six opening entries appear and none is turned on again.
    ASSERT_EQ(first.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(first[i].item, all[i]);
        EXPECT_FALSE(first[i].enabled);
    }
    Facts f;
    // Clipboard and value both allow their items here, so the element type alone decides the
    // outcome. "Text" shows that case matters.
    f.clipboardHasText = true;
    f.hasValue = true;
    for (const char* type : {"button", "checkbox", "password", "Text", ""}) {
        f.elementType = type;
        State s = Apply(Menu::Control, f);
        EXPECT_FALSE(s.enabled["mnuRPRC_Ctrl_Paste"]) << type;
        EXPECT_FALSE(s.enabled["mnuRPRC_Ctrl_SelectAll"]) << type;
    }
    for (const char* type : {"text", "textarea"}) {
        f.elementType = type;
        State s = Apply(Menu::Control, f);
        EXPECT_TRUE(s.enabled["mnuRPRC_Ctrl_Paste"]) << type;
        EXPECT_TRUE(s.enabled["mnuRPRC_Ctrl_SelectAll"]) << type;
        // Copy depends on a selection, which these facts lack, and not on the type.
        EXPECT_FALSE(s.enabled["mnuRPRC_Ctrl_Copy"]);
    }
    // The reverse case: the type is right, but an empty clipboard and value keep Paste and Select
    // All off, while selection and undo turn on the other four.
    f.elementType = "text";
    f.clipboardHasText = false;
    f.hasValue = false;
    f.selected = true;
    f.undoEnabled = true;
    State s = Apply(Menu::Control, f);
    EXPECT_FALSE(s.enabled["mnuRPRC_Ctrl_Paste"]);
    EXPECT_FALSE(s.enabled["mnuRPRC_Ctrl_SelectAll"]);
    for (const char* item : {"mnuRPRC_Ctrl_Copy", "mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Delete", "mnuRPRC_Ctrl_Undo"})
        EXPECT_TRUE(s.enabled[item]) << item;
}

TEST(ContextMenuChoice, LinkAndPageMenus) {
    // Without a selection both copy items must be off.
    Facts f;
    State s = Apply(Menu::Link, f);
    EXPECT_FALSE(s.enabled["mnuRPRC_Link_CopySelectedText"]);
    EXPECT_FALSE(s.enabled["mnuRPRC_Link_CopySelectedHTML"]);
    f.selected = true;
    s = Apply(Menu::Link, f);
    EXPECT_TRUE(s.enabled["mnuRPRC_Link_CopySelectedText"]);
    EXPECT_TRUE(s.enabled["mnuRPRC_Link_CopySelectedHTML"]);

    // A last document number of 2 means frames. The selection is still set, but the page menu does
    // not look at it.
    f.uboundSinks = 2;
    s = Apply(Menu::Page, f);
    EXPECT_TRUE(s.enabled["mnuRPRC_DocFramePrint"]);
    EXPECT_TRUE(s.enabled["mnuRPRC_FrameDocProperties"]);
    EXPECT_EQ(s.captions["mnuRPRC_DocEMailPage"], "E-Mail This Frame as Web Page");
    EXPECT_EQ(s.captions["mnuRPRC_DocEMailLink"], "E-Mail This Frame as Link");
    // Back on a page without frames, the captions switch back.
    f.uboundSinks = 0;
    // Starts from the state with frames, so the old captions must be overwritten. The image menu
    // differs here: it leaves its caption alone.
    s = Apply(Menu::Page, f, s);
    EXPECT_FALSE(s.enabled["mnuRPRC_DocFramePrint"]);
    EXPECT_FALSE(s.enabled["mnuRPRC_FrameDocProperties"]);
    EXPECT_EQ(s.captions["mnuRPRC_DocEMailPage"], "E-Mail This Web Page as Web Page");
    EXPECT_EQ(s.captions["mnuRPRC_DocEMailLink"], "E-Mail This Web Page as Link");
    EXPECT_TRUE(Choices(Menu::None, f).empty());
}

// Runs ShowContextMenu on panel 0 with a recording host, whose idle queue moves only when RunIdle
// is called. That lets a test look at the moment between the answer to the engine and the work
// that follows.
class ContextMenuAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        // These are globals shared by all tests, so each test starts from fresh values.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<testing::FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool, bool) { reports.push_back(t); });
        InitPanelRegistry();
        // Gives the panel a document 0, so that ShowContextMenu's check of the clicked document
        // passes.
        Panel(0).reDimSinkArray(0, false);
    }
    void TearDown() override {
        // The panels go while the host is still registered. The hook and the host pointer are
        // dropped next, because both refer to this fixture, which is about to be destroyed.
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        // A global reference that would otherwise keep the fake document alive after the test.
        ContextCommandTarget = nullptr;
    }
    void RunIdle() {
        // The queue is moved out before it runs, so work queued by a callback waits for the next
        // turn and does not disturb the loop.
        auto work = std::move(host.idle);
        host.idle.clear();
        for (auto& f : work) f();
    }
    testing::RecordingPanelHost host;
    std::vector<std::string> reports;
};

TEST_F(ContextMenuAnswer, TheEngineIsAnsweredAtOnceAndTheRestWaitsForTheNextIdleTurn) {
    auto target = com::MakeObject<testing::FakeDocument>();
    // A table or a selection: the engine's own menu; the targets are set all the same.
    EXPECT_FALSE(ShowContextMenu(Panel(0), 3, target.get(), nullptr));
    EXPECT_EQ(ContextCommandTarget.get(), static_cast<IDispatch*>(target.get()));
    // Kind 0 gives the page menu, so the answer is True although nothing has been shown yet.
    EXPECT_TRUE(ShowContextMenu(Panel(0), 0, target.get(), nullptr));
    EXPECT_TRUE(reports.empty());

    // A clicked document that has gone: reported (once the engine has its
    // answer), and the engine shows its own menu.
    Panel(0).FrameUserClicked = 5;
    // Drops the work queued by the calls above, so that RunIdle runs only what the failing call
    // queues.
    host.idle.clear();
    // Kind 1 would give the image menu and True. The lookup of document 5 fails first, before the
    // menu is picked.
    EXPECT_FALSE(ShowContextMenu(Panel(0), 1, target.get(), nullptr));
    EXPECT_TRUE(reports.empty()) << "no dialog while the engine waits";
    RunIdle();
    ASSERT_EQ(reports.size(), 1u);
    // rfind from position 0 tests for a prefix, which leaves the description after the number
    // open.
    EXPECT_EQ(reports[0].rfind("Error: SinkArrayClass ShowContextMenu Module\r\nError #: 9\r\n", 0), 0u) << reports[0];
}

}  // namespace
}  // namespace tabrelle::contextmenu
