// The File menu's page commands and the right-click menus on the real main
// window, with real panels on pages served on 127.0.0.1 and right-clicks
// given to the web view as the pointer would.
#include "app/mainwindow/pagecmds_gui_fixture.h"

namespace tabrelle {
namespace {

TEST_F(PageCommands, FileItemsAndTheFourMenusWithTheirSeparators) {
    EXPECT_EQ(form->fmuFileEMail->GetMenuItemCount(), 2u);
    EXPECT_EQ(form->fmuFileEMailPage->GetItemLabelText(), "As Web Page");
    EXPECT_EQ(form->fmuFileEMailLink->GetItemLabelText(), "As Link");
    EXPECT_EQ(form->fmuSaveWebPageAs->GetItemLabel(), "&Save Web Page As");
    EXPECT_EQ(form->fmuPageSetup->GetItemLabel(), "Page Se&tup");
    EXPECT_EQ(form->fmuPrintPreview->GetItemLabel(), "Print Pre&view");
    EXPECT_EQ(form->fmuFilePrint->GetItemLabel(), "&Print");
    EXPECT_EQ(form->fmuFileMarkImages->GetItemLabel(), "&Mark Images for Download");
    // Ctrl+I is shown beside it but left to the form's key handling.
    EXPECT_EQ(winui::MenuShortcutShown(form->fmuFileMarkImages).virtualKey, 'I');
    EXPECT_EQ(winui::MenuShortcutShown(form->fmuFileMarkImages).mask, winui::kCtrlMask);
    EXPECT_FALSE(winui::MenuShortcutRegistered(form->fmuFileMarkImages));

    auto layout = [](wxMenu* m) {
        std::string s;
        for (wxMenuItem* i : m->GetMenuItems()) s += (i->IsSeparator() ? std::string("-") : i->GetItemLabelText().utf8_string()) + ";";
        return s;
    };
    EXPECT_EQ(layout(form->mnuRPRC_Link),
              "Follow Link;Open Link in New Panel;-;Save Target...;Copy Shortcut (URL);Copy Selected Text;"
              "Copy Selected Text (HTML);Link Properties;");
    EXPECT_EQ(layout(form->mnuRPRC_Ctrl), "Undo;-;Cut;Copy;Paste;Delete;-;Select All;-;Properties;");
    EXPECT_EQ(layout(form->mnuRPRC_Img),
              "Follow Link;Open Link in New Panel;-;Copy Shortcut (URL);Save This Image as...;Save Linked Image...;"
              "Image Properties;Link Properties;Frame or Embedded Obj. Properties;");
    EXPECT_EQ(layout(form->mnuRPRC_Doc),
              "Open New Blank Browser Panel;Open This URL in New Browser Panel;-;Refresh;"
              "E-Mail This Web Page as Web Page;E-Mail This Web Page as Link;Print Only This frame;Print Document;"
              "Add to Favorites;Document Properties;Frame Properties;");
    EXPECT_TRUE(form->ContextItem("LRCL1")->IsSeparator());
    EXPECT_TRUE(form->ContextItem("line15")->IsSeparator());

    // The panels switch the File items by key; the toolbar's PRINT reaches the File item.
    form->SetItemEnabled("fmuFileMarkImages", false);
    EXPECT_FALSE(form->fmuFileMarkImages->IsEnabled());
    form->fmuFileMarkImages_Click();  // off: does nothing
    EXPECT_FALSE(Flags.MarkImagesMode);
    form->SetItemEnabled("fmuFileMarkImages", true);
}

TEST_F(PageCommands, RightClicksShowTheProgramsMenusWithTheirItemsSet) {
    Start("/frames.html", 3);
    const std::int16_t left = DocumentTitled("Left");
    ASSERT_GT(left, 0);

    // A picture without a link: its five link items off.
    EXPECT_EQ(RightClick(30, 130), "mnuRPRC_Img");
    for (const char* item : {"mnuRPRC_Img_OpenLink", "mnuRPRC_Img_OpenLinkNewPanel", "mnuRPRC_Img_CopyHref",
                             "mnuRPRC_Img_SaveLinkedImage", "mnuRPRC_Img_Link_Prop"})
        EXPECT_FALSE(Enabled(item)) << item;
    EXPECT_TRUE(Enabled("mnuRPRC_Img_SaveImageAs"));
    EXPECT_TRUE(Enabled("mnuRPRC_Img_Frame_Prop")) << "the click was in a frame";
    EXPECT_TRUE(ContextCommandTarget);

    // A text box, empty, with an empty clipboard: Undo as the engine allows it, and Properties.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(RightClick(20, 210), "mnuRPRC_Ctrl");
    for (const char* item : {"mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Copy", "mnuRPRC_Ctrl_Paste", "mnuRPRC_Ctrl_Delete",
                             "mnuRPRC_Ctrl_SelectAll"})
        EXPECT_FALSE(Enabled(item)) << item;
    EXPECT_FALSE(Enabled("mnuRPRC_Ctrl_Undo")) << "nothing typed yet";
    EXPECT_TRUE(Enabled("mnuRPRC_Ctrl_Properties"));

    // A link, then the framed page's background: frame captions and items.
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    EXPECT_EQ(RightClick(300, 500), "mnuRPRC_Doc");
    EXPECT_TRUE(Enabled("mnuRPRC_DocFramePrint"));
    EXPECT_TRUE(Enabled("mnuRPRC_FrameDocProperties"));
    EXPECT_EQ(Caption("mnuRPRC_DocEMailPage"), "E-Mail This Frame as Web Page");
    EXPECT_EQ(Caption("mnuRPRC_DocEMailLink"), "E-Mail This Frame as Link");

    // A page without frames.
    Load("/p.html", 1);
    EXPECT_EQ(RightClick(300, 300), "mnuRPRC_Doc");
    EXPECT_FALSE(Enabled("mnuRPRC_DocFramePrint"));
    EXPECT_FALSE(Enabled("mnuRPRC_FrameDocProperties"));
    EXPECT_EQ(Caption("mnuRPRC_DocEMailPage"), "E-Mail This Web Page as Web Page");
    EXPECT_EQ(Caption("mnuRPRC_DocEMailLink"), "E-Mail This Web Page as Link");
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
}

TEST_F(PageCommands, LinkCommandsActOnTheRightClickedLink) {
    Start("/frames.html", 3);
    // The focus on another link; Copy Shortcut takes the right-clicked one.
    Press(10, 305, 1);
    testsupport::RunEventsFor(300);
    Load("/frames.html", 3);
    pick = "mnuRPRC_Link_CopyHREF";
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    testsupport::RunEventsFor(100);
    EXPECT_EQ(Clipboard(), server.Url("/p.html"));
    EXPECT_FALSE(Panels.ContextElement) << "the targets are cleared";

    // Open Link in New Panel on a script link: a script click, and the request lapses.
    pick = "mnuRPRC_Link_OpenNewPanel";
    EXPECT_EQ(RightClick(10, 263), "mnuRPRC_Link");
    EXPECT_TRUE(Flags.OpenInNewPanelRequested || Panels.JavaScriptClicked);
    EXPECT_TRUE(testsupport::PumpUntil([] { return !Flags.OpenInNewPanelRequested && !Panels.JavaScriptClicked; },
                                       3000))
        << "nothing followed the script click: the request must not stay for a later link";
    EXPECT_EQ(PanelUBound(), 0);

    // On a plain link the target opens in a new panel.
    pick = "mnuRPRC_Link_OpenNewPanel";
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    EXPECT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 1; }, 10000));
    testsupport::RunEventsFor(500);
    SelectPanel(0);
    testsupport::RunEventsFor(300);

    // Follow Link navigates the frame the link is in.
    pick = "mnuRPRC_Link_Open";
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    EXPECT_TRUE(testsupport::PumpUntil([this] { return server.RequestLog().find("/p.html") != std::string::npos; },
                                       10000))
        << server.RequestLog();
}

TEST_F(PageCommands, EditingCommandsRunInTheTextBoxAndTheTextArea) {
    Start("/frames.html", 3);
    ComPtr<IDispatch> doc = Panel(0).GetOIEDoc(DocumentTitled("Left"));
    struct Box {
        const char* id;
        double x, y;
    };
    for (const Box& b : {Box{"q", 20, 210}, Box{"t", 20, 390}}) {
        SCOPED_TRACE(b.id);
        ComPtr<IDispatch> box = lb::CallNamed(doc.get(), "getElementById", {Variant(std::string(b.id))}).asDispatch();
        ASSERT_TRUE(box);
        auto value = [&] { return lb::GetNamed(box.get(), "value").asString(); };
        auto selectAll = [&] {
            pick = "mnuRPRC_Ctrl_SelectAll";
            EXPECT_EQ(RightClick(b.x, b.y), "mnuRPRC_Ctrl");
            testsupport::RunEventsFor(200);
        };
        lb::PutNamed(box.get(), "value", Variant(std::string("typed text")));
        Press(b.x, b.y, 1);
        testsupport::RunEventsFor(200);
        // Select All runs the engine's editing command in the box.
        selectAll();
        EXPECT_EQ(lb::GetNamed(box.get(), "selectionStart").asI4(), 0);
        EXPECT_EQ(lb::GetNamed(box.get(), "selectionEnd").asI4(), 10);

        // Text chosen inside the box switches on the items that act on it.
        EXPECT_EQ(RightClick(b.x, b.y), "mnuRPRC_Ctrl");
        for (const char* item : {"mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Copy", "mnuRPRC_Ctrl_Delete"})
            EXPECT_TRUE(Enabled(item)) << item;
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        pick = "mnuRPRC_Ctrl_Copy";
        EXPECT_EQ(RightClick(b.x, b.y), "mnuRPRC_Ctrl");
        EXPECT_TRUE(testsupport::PumpUntil([] { return Clipboard() == "typed text"; }, 3000)) << Clipboard();
        EXPECT_EQ(value(), "typed text");

        pick = "mnuRPRC_Ctrl_Cut";
        EXPECT_EQ(RightClick(b.x, b.y), "mnuRPRC_Ctrl");
        EXPECT_TRUE(testsupport::PumpUntil([&] { return value().empty(); }, 3000)) << value();
        // Nothing left to act on; what was cut can be undone and pasted.
        EXPECT_EQ(RightClick(b.x, b.y), "mnuRPRC_Ctrl");
        for (const char* item : {"mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Copy", "mnuRPRC_Ctrl_Delete", "mnuRPRC_Ctrl_SelectAll"})
            EXPECT_FALSE(Enabled(item)) << item;
        EXPECT_TRUE(Enabled("mnuRPRC_Ctrl_Undo"));
        EXPECT_TRUE(Enabled("mnuRPRC_Ctrl_Paste"));

        lb::PutNamed(box.get(), "value", Variant(std::string("delete me")));
        selectAll();
        pick = "mnuRPRC_Ctrl_Delete";
        EXPECT_EQ(RightClick(b.x, b.y), "mnuRPRC_Ctrl");
        EXPECT_TRUE(testsupport::PumpUntil([&] { return value().empty(); }, 3000)) << value();
        EXPECT_EQ(Clipboard(), "typed text") << "Delete leaves the clipboard alone";
    }
    EXPECT_EQ(pickedDisabled, std::vector<std::string>{});
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
}

// The engine's own menu, when one is up (the program's are not popped up in
// these tests).
GtkWidget* EngineMenu() {
    GtkWidget* menu = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !menu; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
        if (gtk_widget_get_visible(w) && child && GTK_IS_MENU(child)) menu = child;
    }
    g_list_free(tops);
    return menu;
}

TEST_F(PageCommands, SelectedTextAndTableCellsKeepTheEnginesMenuWhereTheProgramHasNone) {
    Start("/table.html", 1);
    // Selected text: no menu of the program's, the engine shows its own.
    lb::CallNamed(Panel(0).WebBrowser().get(), "ExecWB",
                  {Variant(std::int32_t{17}), Variant(std::int32_t{0}), Variant(), Variant()});
    testsupport::RunEventsFor(200);
    EXPECT_EQ(RightClick(20, 20), "");
    ASSERT_TRUE(testsupport::PumpUntil([] { return EngineMenu() != nullptr; }, 5000)) << "no menu of the engine's";
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(EngineMenu()));
    EXPECT_TRUE(testsupport::PumpUntil([] { return EngineMenu() == nullptr; }, 5000));
    EXPECT_TRUE(shown.empty());

    // A table: the program answers so that the engine shows its own menu and
    // shows none of its own.
    std::vector<Variant> args{Variant(std::int32_t{3}), Variant(std::int32_t{0}), Variant(), Variant(), Variant(false)};
    form->WebBrowser1_ShowContextMenu(Panels.MapArray.at(0), args);
    EXPECT_TRUE(args[4].asBool()) << "Cancel True: the engine's own menu";
    testsupport::RunEventsFor(300);
    EXPECT_TRUE(shown.empty());

    // The engine tells a cell without selected text from the page only as
    // the page: the page menu, as for the page without frames.
    Press(400, 400, 1);
    testsupport::RunEventsFor(200);
    EXPECT_EQ(RightClick(50, 130), "mnuRPRC_Doc");
    EXPECT_FALSE(Enabled("mnuRPRC_DocFramePrint"));
    EXPECT_EQ(Caption("mnuRPRC_DocEMailPage"), "E-Mail This Web Page as Web Page");
    EXPECT_EQ(EngineMenu(), nullptr);
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
}

TEST_F(PageCommands, PageMenuOpensPanelsAndRefreshes) {
    Start("/p.html", 1);
    pick = "mnuRPRC_DocNewSameURL";
    EXPECT_EQ(RightClick(300, 300), "mnuRPRC_Doc");
    ASSERT_TRUE(testsupport::PumpUntil(
        [] { return PanelUBound() == 1 && Panel(1).BrowserWrapper && Panel(1).BrowserWrapper->DocFinished; }, 20000));
    EXPECT_EQ(Location(1), server.Url("/p.html"));
    SelectPanel(0);
    testsupport::RunEventsFor(200);
    const std::string before = server.RequestLog();
    pick = "mnuRPRC_DocRefresh";
    EXPECT_EQ(RightClick(300, 300), "mnuRPRC_Doc");
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] {
            const std::string log = server.RequestLog();
            return log.size() > before.size() && log.find("/p.html", before.size()) != std::string::npos;
        },
        10000));
}

TEST_F(PageCommands, EMailCommandsFillTheComposer) {
    Start("/frames.html", 3);
    // SMTP not configured: the notice and nothing else.
    form->fmuFileEMailLink_Click();
    EXPECT_TRUE(sent.empty());
    EXPECT_NE(LastErrorMessage.find("NOT CONFIGURED"), std::string::npos) << LastErrorMessage;

    Settings.SMTPServer = "127.0.0.1";
    Settings.SMTPFrom = "me@example.test";
    form->SetURLBoxText(server.Url("/frames.html"));
    form->fmuFileEMailLink_Click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, "Frames");
    EXPECT_EQ(sent[0].body, pagecmds::LinkBody(server.Url("/frames.html")));
    EXPECT_FALSE(sent[0].html);
    EXPECT_EQ(sent[0].info, pagecmds::kLinkInfo);
    EXPECT_EQ(sent[0].server, "127.0.0.1");
    EXPECT_EQ(sent[0].from, "me@example.test");
    EXPECT_EQ(sent[0].to, "");

    // The framed top page asks first: No and Cancel send nothing, Yes sends its source.
    prompter.answers = {winui::vbNo, winui::vbCancel, winui::vbYes};
    form->fmuFileEMailPage_Click();
    form->fmuFileEMailPage_Click();
    EXPECT_EQ(sent.size(), 1u);
    form->fmuFileEMailPage_Click();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(prompter.boxes.size(), 3u);
    EXPECT_EQ(prompter.boxes[0].substr(0, prompter.boxes[0].find('|')), pagecmds::kFramedPageTitle);
    EXPECT_TRUE(sent[1].html);
    EXPECT_EQ(sent[1].info, pagecmds::kPageInfo);
    EXPECT_NE(sent[1].body.find("<frameset"), std::string::npos);
    EXPECT_EQ(sent[1].subject, "Frames");
    // The earlier composer is kept while the window runs.
    EXPECT_EQ(form->RetiredMailComposers.size(), 1u);

    // The page menu: the right frame mails its own source, its title on one line.
    const std::int16_t right = DocumentTitled("Right");
    ASSERT_GT(right, 0);
    Panel(0).FrameUserClicked = right;
    form->mnuRPRC_DocEMailPage_Click();
    ASSERT_EQ(sent.size(), 3u);
    // The engine gives the title with its line break as a blank.
    EXPECT_EQ(sent[2].subject, "Right side");
    EXPECT_EQ(sent[2].body, kRight);
    form->mnuRPRC_DocEMailLink_Click();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].body, pagecmds::LinkBody(server.Url("/right.html")));
    EXPECT_FALSE(sent[3].html);
}

TEST_F(PageCommands, MarkImagesOnAndOff) {
    Start("/p.html", 1);
    WaitQuiet();
    form->fmuFileMarkImages_Click();
    EXPECT_TRUE(Flags.MarkImagesMode);
    EXPECT_TRUE(form->MarkImagesHintShown);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].substr(0, prompter.boxes[0].find('|')), "Automated Image Download");

    const std::string before = server.RequestLog();
    form->fmuFileMarkImages_Click();
    EXPECT_FALSE(Flags.MarkImagesMode);
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return server.RequestLog().find("/p.html", before.size()) != std::string::npos; }, 10000))
        << "nothing marked: the page is reloaded";
    // Marking is refused while the panel's document list is being refreshed.
    WaitQuiet();
    form->fmuFileMarkImages_Click();
    EXPECT_TRUE(Flags.MarkImagesMode);
    EXPECT_EQ(prompter.boxes.size(), 1u) << "the instructions once per run";

    // A marked image changes the caption: the next click opens the download window, the mode stays.
    transfers::TransferHost()->SetMarkImagesCaption("Download Marked Images");
    EXPECT_EQ(form->fmuFileMarkImages->GetItemLabelText(), "Download Marked Images");
    EXPECT_EQ(winui::MenuShortcutShown(form->fmuFileMarkImages).virtualKey, 'I');
    EXPECT_FALSE(winui::MenuShortcutRegistered(form->fmuFileMarkImages));
}

}  // namespace
}  // namespace tabrelle
