// The e-mail library as the program uses it: created through COM, its
// composer and picker driven like a user would, sending to a real mail
// server on 127.0.0.1:25 (the test runs in a private network namespace).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "platform/com/com.h"
#include "platform/registry/winreg.h"
#include "platform/smtp/smtp_testing.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "shared/errorbox_testing.h"
#include "shared/modRegFunctions.h"

namespace {

// Drives the e-mail library from outside: it registers the built modules, creates
// Ov_EMailer.cEmail through COM and works the windows that SendEMail opens. Open finds the new
// composer, SetText and Press act on its controls by name, and PumpUntil or RunEventsFor run the
// event loop so that queued clicks, timers and the SMTP exchange can go on. Results are read from
// the window, from the message boxes caught by MessageBoxScript, from the registry and from the
// messages held by the SmtpSink. A press does its work in later events, so each check of a result
// has to follow some pumping.
constexpr const char* kComposer = "Tabrelle E-Mail Message";
constexpr const char* kPicker = "Tabrelle Address Picker";

// Windows are told apart by their title. Those already marked for deletion are left out, because
// wxWidgets keeps a destroyed top-level window in its list until the event loop gets round to
// deleting it.
std::vector<wxTopLevelWindow*> Windows(const char* title) {
    std::vector<wxTopLevelWindow*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetLabel() == title && !w->IsBeingDeleted()) out.push_back(static_cast<wxTopLevelWindow*>(w));
    return out;
}

// Searches below parent, so two open composers with equally named controls don't get mixed up. The
// result is null when the name is missing or the control has another type; the helpers below use
// it without a check, so a renamed control ends the test with a crash.
template <typename T>
T* Ctl(wxWindow* parent, const char* name) {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, parent));
}

void SetText(wxWindow* form, const char* name, const std::string& text) {
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    Ctl<wxTextCtrl>(form, name)->ChangeValue(wxString::FromUTF8(text));
}
std::string Text(wxWindow* form, const char* name) { return Ctl<wxTextCtrl>(form, name)->GetValue().utf8_string(); }

// A label's text, with the line breaks of its wrapping as the blanks they were.
std::string Label(wxWindow* form, const char* name) {
    std::string s = Ctl<wxStaticText>(form, name)->GetLabel().utf8_string();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

// Presses an Ov_CB button of the form with the mouse.
void Press(wxWindow* form, const char* name) {
    wxWindow* b = wxWindow::FindWindowByName(name, form);
    // This returns from Press alone; the calling test goes on after the failure is noted.
    ASSERT_NE(nullptr, b) << name;
    // In, press, release, and away again: the button keeps the mouse while
    // it is over it.
    const std::pair<wxEventType, wxPoint> steps[] = {{wxEVT_MOTION, {5, 5}},
                                                     {wxEVT_LEFT_DOWN, {5, 5}},
                                                     {wxEVT_LEFT_UP, {5, 5}},
                                                     {wxEVT_MOTION, {-200, -200}}};
    for (const auto& [t, at] : steps) {
        wxMouseEvent e(t);
        e.SetPosition(at);
        e.SetEventObject(b);
        // Runs the button's own mouse handling before it returns. What the form does about the
        // click may still be waiting in the event queue, so callers have to pump events before
        // they look for its effect.
        b->ProcessWindowEvent(e);
    }
}

class Mailer : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any send, since SendEMail gives E_UNEXPECTED while there is no wxTheApp.
        companiontesting::StartToolkit();
        ASSERT_TRUE(button_.ok());
        ASSERT_TRUE(mailer_.ok());
        // Removes the stored address list, so that entries from an earlier test don't turn up in
        // the picker.
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Corvalen\\Tabrelle\\E_MailList");
    }
    void TearDown() override {
        for (auto* w : Windows(kComposer)) w->Destroy();
        // Destroy leaves the deletion to the event loop. Pumping here lets the windows go while
        // both modules are still registered.
        companiontesting::RunEventsFor(50);
    }
    ComPtr<IDispatch> NewEmail() {
        ComPtr<IDispatch> obj;
        // Each new object sets the shared InfoLabel back to an empty string, so a label has to be
        // set after the last NewEmail and before Open.
        EXPECT_EQ(S_OK, com::CreateObject("Ov_EMailer.cEmail", &obj));
        return obj;
    }
    // Opens a composer and gives its window.
    wxTopLevelWindow* Open(IDispatch* email, std::vector<Variant> args) {
        // SendEMail does not hand back its window, so the new one is found as the composer that
        // was not in the list before the call.
        const auto before = Windows(kComposer);
        EXPECT_EQ(S_OK, com::CallMethod(email, "SendEMail", std::move(args)));
        for (auto* w : Windows(kComposer))
            if (std::find(before.begin(), before.end(), w) == before.end()) return w;
        ADD_FAILURE() << "no composer";
        return nullptr;
    }
    // Compares the pointer without following it, so it may be asked about a window that is already
    // gone. It turns false as soon as deletion is scheduled, not when the memory is freed.
    bool Alive(wxWindow* w) {
        const auto all = Windows(kComposer);
        return std::find(all.begin(), all.end(), w) != all.end();
    }

    // Declared before the mailer because a composer needs this push button: without its class,
    // SendEMail gives REGDB_E_CLASSNOTREG. Being first, it is also the last to be destroyed.
    companiontesting::RegisteredModule button_{testsupport::BinDir() / "Ov_CB.so"};
    companiontesting::RegisteredModule mailer_{testsupport::BinDir() / "Ov_EMailer.so"};
};

TEST_F(Mailer, InfoLabelStartsEmptyAndCancelReleasesOneTickLater) {
    // Registered with its type library.
    EXPECT_EQ("Ov_EMailer", tabrelle::GetRegStr("TypeLib\\{5107CF57-2193-4BDA-A9D4-C928AE9AD79F}\\40.0", "",
                                                HKEY_CLASSES_ROOT, true, ""));
    EXPECT_EQ("{5107CF57-2193-4BDA-A9D4-C928AE9AD79F}",
              tabrelle::GetRegStr("CLSID\\{DF45B50B-498E-4A50-AFAE-42A85791A052}\\TypeLib", "", HKEY_CLASSES_ROOT,
                                  true, ""));

    auto first = NewEmail();
    ASSERT_TRUE(first);
    ASSERT_EQ(S_OK, com::PutProperty(first.get(), "InfoLabel", Variant("Type your message")));
    Variant v;
    ASSERT_EQ(S_OK, com::GetProperty(first.get(), "InfoLabel", &v));
    EXPECT_EQ("Type your message", v.asString());
    // Creating the second object is what empties the label that was set through the first.
    auto second = NewEmail();
    ASSERT_EQ(S_OK, com::GetProperty(second.get(), "InfoLabel", &v));
    EXPECT_EQ("", v.asString());
    ASSERT_EQ(S_OK, com::GetProperty(first.get(), "InfoLabel", &v));
    EXPECT_EQ("", v.asString());  // one value for the whole library

    // Both optional arguments left out: a plain message, its body in the box.
    wxTopLevelWindow* w = Open(second.get(), {Variant("Line 1\r\nLine 2"), Variant("A subject"), Variant("a@example.org,A"),
                                              Variant("127.0.0.1"), Variant("me@example.org")});
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->IsShown());
    EXPECT_EQ("a@example.org,A", Text(w, "tbTo"));
    EXPECT_EQ("A subject", Text(w, "tbSubject"));
    EXPECT_EQ("", Text(w, "tbcc"));
    // The text box holds line ends as "\n", so the "\r\n" given by the caller reads back shorter.
    EXPECT_EQ("Line 1\nLine 2", Text(w, "tbBody"));
    // This is the composer's own hint, shown because the InfoLabel was empty when the window was
    // filled.
    EXPECT_EQ("Type in any message you want to appear before the web page.",
              Label(w, "lbInfo"));
    EXPECT_EQ("Blind Carbon Copy address to send e-mail to.  The recipients do not see blind Carbon Copy addresses",
              Ctl<wxTextCtrl>(w, "tbBcc")->GetToolTipText().utf8_string());

    // The smallest size holds.
    w->SetSize(100, 100);
    companiontesting::RunEventsFor(50);
    EXPECT_GE(w->GetSize().x, 5268 / 15);
    EXPECT_GE(w->GetSize().y, 5628 / 15);

    // Help opens the composer's topic of the help book.
    Press(w, "Ov_CB_Help");
    wxHtmlHelpFrame* help = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        for (wxWindow* t : wxTopLevelWindows)
            if ((help = dynamic_cast<wxHtmlHelpFrame*>(t))) return true;
        return false;
    }, 5000));
    EXPECT_NE(std::string::npos,
              help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().ToStdString().find("EMailWebPage.htm"));
    help->Close();
    companiontesting::RunEventsFor(50);

    Press(w, "Ov_CB_Cancel");
    // Runs the queued handler, which starts a 25 ms timer and does not close the window itself.
    // Pumping for longer at this point could let the timer fire and break the next check.
    wxTheApp->ProcessPendingEvents();  // the click's handler has run
    EXPECT_TRUE(Alive(w));             // not inside the click
    // Well past the 25 ms, so the timer has fired, dropped the composer from its owner and
    // unloaded the form.
    companiontesting::RunEventsFor(150);
    EXPECT_FALSE(Alive(w));
}

// The program's shutdown closes every window still open, the composer
// among them, before it lets go of the library's object.
TEST_F(Mailer, AComposerClosedByOthersIsLeftAloneWhenTheObjectGoes) {
    auto email = NewEmail();
    ASSERT_TRUE(email);
    wxTopLevelWindow* w = Open(email.get(), {Variant("Body"), Variant("S"), Variant("a@example.org"),
                                             Variant("127.0.0.1"), Variant("me@example.org")});
    ASSERT_NE(nullptr, w);
    w->Destroy();
    // Waits on the raw window list and not on Alive, which would turn false at once. The window
    // must really be destroyed before the object goes, since the object's destructor has to find
    // its weak reference to the form empty.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), w) == wxTopLevelWindows.end();
    }, 5000));
    // Lets go of the object, whose destructor goes through the composers it still holds and tells
    // each living form to forget its owner.
    email = nullptr;
    companiontesting::RunEventsFor(50);
    EXPECT_TRUE(Windows(kComposer).empty());
}

class MailerWithServer : public Mailer {
protected:
    void SetUp() override {
        Mailer::SetUp();
        ASSERT_TRUE(sink_.ok());
    }
    // Counts all messages since the sink was made, so a second send in the same test waits for 2,
    // not 1. Gives false after ten seconds.
    bool WaitForMessages(std::size_t n) {
        return testsupport::PumpUntil([&] { return sink_.Messages().size() >= n; }, 10000);
    }
    // Lives as long as one test, so each starts with no messages. Tests on the plain Mailer
    // fixture run without this server.
    smtptesting::SmtpSink sink_;
};

TEST_F(MailerWithServer, PlainMessageWithCcAndBcc) {
    auto email = NewEmail();
    // The subject carries a line break followed by what looks like a header, and the To argument
    // is empty so that the first press of Send has no address to work with.
    wxTopLevelWindow* w = Open(email.get(), {Variant("Hello,\r\nthe link: http://example.org/\r\n"), Variant("Caf\xC3\xA9 page\r\nX-Evil: 1"),
                                             Variant(""), Variant("127.0.0.1"), Variant("Me Too <me@example.org>"),
                                             Variant(true), Variant(false)});
    ASSERT_NE(nullptr, w);
    companiontesting::MessageBoxScript boxes;
    Press(w, "Ov_CB_Send");  // no addresses yet
    companiontesting::RunEventsFor(100);
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("No Addresses have been entered, Please enter an e-mail address", boxes.seen()[0].text);
    EXPECT_TRUE(Alive(w));

    // A ";" separates recipients and a "," separates an address from its name; the blanks around
    // both are dropped, and the name may hold UTF-8 text.
    SetText(w, "tbTo", "a@example.org, Ann; b@example.org, J\xC3\xB6rg");
    SetText(w, "tbcc", "c@example.org,Cy");
    SetText(w, "tbBcc", "hidden@example.org,Hidden");
    Press(w, "Ov_CB_Send");
    ASSERT_TRUE(WaitForMessages(1));
    // The message reaches the sink before the composer's release timer has run, so the window gets
    // its own wait.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Alive(w); }, 2000));
    // Still the one box from the first press: the good send showed none.
    EXPECT_EQ(1u, boxes.seen().size());

    const auto m = sink_.Messages().at(0);
    EXPECT_EQ("me@example.org", m.mailFrom);
    // The envelope lists the recipients as To, Cc, Bcc, each in the order typed.
    EXPECT_EQ((std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org", "hidden@example.org"}),
              m.rcptTo);
    EXPECT_EQ("Me Too <me@example.org>", m.Header("From"));
    EXPECT_EQ("Ann <a@example.org>, J\xC3\xB6rg <b@example.org>", m.Header("To"));
    EXPECT_EQ("Cy <c@example.org>", m.Header("Cc"));
    // The Bcc address is in the envelope above but must not appear anywhere in the message text,
    // neither in a header nor in the body.
    EXPECT_EQ(std::string::npos, m.raw.find("hidden"));
    // The "\r" and the "\n" each became a blank, hence the two blanks, and the would-be header
    // stayed inside the subject.
    EXPECT_EQ("Caf\xC3\xA9 page  X-Evil: 1", m.Header("Subject"));
    EXPECT_EQ(0u, m.headers.count("X-Evil"));
    EXPECT_EQ("text/plain; charset=\"UTF-8\"", m.Header("Content-Type"));
    EXPECT_EQ("Hello,\r\nthe link: http://example.org/\r\n", m.body);
}

TEST_F(MailerWithServer, PlainAddressesWithoutNamesAreSent) {
    auto email = NewEmail();
    wxTopLevelWindow* w = Open(email.get(), {Variant("Hi"), Variant("Plain"), Variant(""), Variant("127.0.0.1"),
                                             Variant("me@example.org"), Variant(true), Variant(false)});
    ASSERT_NE(nullptr, w);
    companiontesting::MessageBoxScript boxes;
    SetText(w, "tbTo", "rcpt@example.test");
    SetText(w, "tbcc", "c@example.test; d@example.test, Dee");
    Press(w, "Ov_CB_Send");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Alive(w); }, 2000));
    EXPECT_TRUE(boxes.seen().empty());
    const auto m = sink_.Messages().at(0);
    EXPECT_EQ((std::vector<std::string>{"rcpt@example.test", "c@example.test", "d@example.test"}), m.rcptTo);
    // Without a name the header holds the bare address, with no angle brackets.
    EXPECT_EQ("rcpt@example.test", m.Header("To"));
    EXPECT_EQ("c@example.test, Dee <d@example.test>", m.Header("Cc"));
}

TEST_F(MailerWithServer, WebPagesWithTheirLeadAndTwoComposersWithTheirOwnSettings) {
    auto email = NewEmail();
    // SendEMail copies the label into the form while opening it, so it has to be set before Open.
    ASSERT_EQ(S_OK, com::PutProperty(email.get(), "InfoLabel", Variant("Text here goes before the page.")));
    // One line of more than 20,000 characters, to show that a long line arrives whole and is not
    // cut or folded on its way.
    std::string page = "<html><body><p>" + std::string(20000, 'x') + "</p></body></html>";
    wxTopLevelWindow* one = Open(email.get(), {Variant(page), Variant("Page one"), Variant("a@example.org,A"),
                                               Variant("127.0.0.1"), Variant("one@example.org"), Variant(true),
                                               Variant(true)});
    // Opened from the same object while the first is still up, with another server name, sender
    // and format. If settings were shared, the checks on the first message would see those of the
    // second.
    wxTopLevelWindow* two = Open(email.get(), {Variant("Plain two"), Variant("Two"), Variant("b@example.org,B"),
                                               Variant("localhost"), Variant("Two <two@example.org>"), Variant(true),
                                               Variant(false)});
    ASSERT_TRUE(one && two);
    EXPECT_EQ("", Text(one, "tbBody"));  // the page is kept out of the box
    EXPECT_EQ("Text here goes before the page.", Label(one, "lbInfo"));

    SetText(one, "tbBody", "first line & more\nsecond < line");
    Press(one, "Ov_CB_Send");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Alive(one); }, 2000));
    // The first composer's release must take away its own window and leave the other one open.
    EXPECT_TRUE(Alive(two));

    Press(two, "Ov_CB_Send");
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Alive(two); }, 2000));

    const auto got = sink_.Messages();
    EXPECT_EQ("one@example.org", got[0].mailFrom);
    EXPECT_EQ("text/html; charset=\"UTF-8\"", got[0].Header("Content-Type"));
    // The lead comes first, with its text escaped and the box's "\n" turned into "<br>", then a
    // line end and the page as it was given. The closing "\r\n" is added because the page does not
    // end with one.
    EXPECT_EQ("<p>first line &amp; more<br>second &lt; line</p>\r\n<hr>\r\n" + page + "\r\n", got[0].body);
    EXPECT_EQ("two@example.org", got[1].mailFrom);
    EXPECT_EQ("Two <two@example.org>", got[1].Header("From"));
    EXPECT_EQ("text/plain; charset=\"UTF-8\"", got[1].Header("Content-Type"));
    EXPECT_EQ("Plain two\r\n", got[1].body);

    // An empty lead.
    wxTopLevelWindow* three = Open(email.get(), {Variant("<b>page</b>"), Variant("Three"), Variant("a@example.org,A"),
                                                 Variant("127.0.0.1"), Variant("one@example.org"), Variant(true),
                                                 Variant(true)});
    Press(three, "Ov_CB_Send");
    ASSERT_TRUE(WaitForMessages(3));
    // An untouched box still puts the blank paragraph and the rule ahead of the page.
    EXPECT_EQ("<p>     </p>\r\n<hr>\r\n<b>page</b>\r\n", sink_.Messages()[2].body);
}

TEST_F(MailerWithServer, ARefusedRecipientKeepsTheWindowWithItsFields) {
    auto email = NewEmail();
    wxTopLevelWindow* w = Open(email.get(), {Variant("body"), Variant("subject"), Variant("refuse@example.org,R"),
                                             Variant("127.0.0.1"), Variant("me@example.org")});
    ASSERT_NE(nullptr, w);
    SetText(w, "tbBody", "my text");
    companiontesting::MessageBoxScript boxes;
    Press(w, "Ov_CB_Send");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !boxes.seen().empty(); }, 10000));
    companiontesting::RunEventsFor(100);
    const std::string text = boxes.seen()[0].text;
    // Position 0 means that the report starts with this text; the 550 is the server's own reply
    // code.
    EXPECT_EQ(0u, text.find("Sending EMail Error in Tabrelle E-Mailer\r\nError Number: 550\r\n")) << text;
    // The server's refusal comes up at step 1044, the delivery, because the recipient was well
    // formed and passed the earlier checks.
    EXPECT_NE(std::string::npos, text.find("Debug Code: 1044")) << text;
    EXPECT_TRUE(Alive(w));
    EXPECT_EQ("refuse@example.org,R", Text(w, "tbTo"));
    EXPECT_EQ("my text", Text(w, "tbBody"));
    EXPECT_TRUE(sink_.Messages().empty());

    // The close button closes it at once.
    w->Close();
    companiontesting::RunEventsFor(50);
    EXPECT_FALSE(Alive(w));
}

TEST_F(MailerWithServer, WhileASendRunsSendDoesNothingAndACloseWaits) {
    auto email = NewEmail();
    wxTopLevelWindow* w = Open(email.get(), {Variant("body"), Variant("slow one"), Variant("slow@example.org,S"),
                                             Variant("127.0.0.1"), Variant("me@example.org")});
    ASSERT_NE(nullptr, w);
    // The server takes its time: meanwhile the user presses Send again and
    // then the window's close button.
    bool pressed = false, aliveAfterClose = false;
    // The timer can fire in the middle of the send because events keep being handled while it
    // waits for the server. Without that, the second press and the close would come too late to
    // test anything.
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (pressed) return;
        pressed = true;
        Press(w, "Ov_CB_Send");
        w->Close();
        // Taken right after Close, while the send is still under way: the window has to outlive
        // the request and close once the send is done.
        aliveAfterClose = Alive(w);
    });
    user.StartOnce(300);
    Press(w, "Ov_CB_Send");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(aliveAfterClose);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Alive(w); }, 3000));
    // Leaves time for a second message to arrive, so that the count below would notice one.
    companiontesting::RunEventsFor(300);
    EXPECT_EQ(1u, sink_.Messages().size());  // sent once
}

TEST_F(Mailer, NoServerReportsAndKeepsTheWindow) {
    auto email = NewEmail();
    wxTopLevelWindow* w = Open(email.get(), {Variant("body"), Variant("subject"), Variant("a@example.org,A"),
                                             Variant("127.0.0.1"), Variant("me@example.org")});
    ASSERT_NE(nullptr, w);
    companiontesting::MessageBoxScript boxes;
    Press(w, "Ov_CB_Send");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !boxes.seen().empty(); }, 10000));
    // This fixture starts no mail server, so nothing takes the connection. The failure appears at
    // the delivery step, after the addresses were accepted.
    EXPECT_NE(std::string::npos, boxes.seen()[0].text.find("Debug Code: 1044"));
    EXPECT_NE(std::string::npos, boxes.seen()[0].text.find("Error Number: 20007"));
    companiontesting::RunEventsFor(100);
    EXPECT_TRUE(Alive(w));
    EXPECT_EQ("a@example.org,A", Text(w, "tbTo"));
}

TEST_F(Mailer, PickingTwoEntriesAppendsThemToTheBox) {
    // Entries are stored under the names "0", "1" and so on, each as an address, a comma and a
    // name.
    tabrelle::SetRegStr("Software\\Corvalen\\Tabrelle\\E_MailList", "0", "a@example.org,A", HKEY_CURRENT_USER, true);
    tabrelle::SetRegStr("Software\\Corvalen\\Tabrelle\\E_MailList", "1", "b@example.org,B", HKEY_CURRENT_USER, true);
    auto email = NewEmail();
    wxTopLevelWindow* w = Open(email.get(), {Variant("body"), Variant("subject"), Variant("x@example.org,X"),
                                             Variant("127.0.0.1"), Variant("me@example.org")});
    ASSERT_NE(nullptr, w);

    // The picker is modal: drive it from a timer while it runs. The user
    // adds an entry, presses OK with nothing selected, then picks two.
    int step = 0;
    std::string listed;
    companiontesting::MessageBoxScript boxes;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto pickers = Windows(kPicker);
        // The timer also ticks before the picker is up and after it has closed; there is nothing
        // to press then.
        if (pickers.empty() || !pickers[0]->IsShown()) return;
        wxWindow* p = pickers[0];
        auto* list = Ctl<wxListBox>(p, "List1");
        if (step == 0) {
            SetText(p, "tbName", "C");
            SetText(p, "tbAddress", "c@example.org");
            Press(p, "Ov_CB_AddName");
            step = 1;
        } else if (step == 1 && list->GetCount() == 3) {
            for (unsigned i = 0; i < list->GetCount(); ++i) listed += list->GetString(i).utf8_string() + ";";
            Press(p, "Ov_CB_OK");
            step = 2;
        } else if (step == 2 && boxes.seen().size() == 1) {
            list->SetSelection(0);
            // The second call adds to the selection and does not replace it, as the two addresses
            // in the result show.
            list->SetSelection(2);
            Press(p, "Ov_CB_OK");
            step = 3;
        }
    });
    // Has to run before the press, because the picker's modal loop keeps control until something
    // inside it closes the window.
    driver.Start(30);
    Press(w, "Ov_CB_To");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return step == 3 && Windows(kPicker).empty(); }, 10000));
    driver.Stop();
    EXPECT_EQ("A;B;C;", listed);
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("No Addresses Have been Selected", boxes.seen()[0].text);
    // The added entry was stored under the next free number, 2, in the same form as the others.
    EXPECT_EQ("c@example.org,C", tabrelle::GetRegStr("Software\\Corvalen\\Tabrelle\\E_MailList", "2",
                                                     HKEY_CURRENT_USER, true, ""));
    // The chosen entries follow the text already in the box, after a ";", as full "address,name"
    // pairs although the list shows names alone.
    EXPECT_EQ("x@example.org,X;a@example.org,A;c@example.org,C", Text(w, "tbTo"));
    EXPECT_TRUE(Alive(w));

    // Into an empty box, the list alone.
    step = 2;
    listed.clear();
    driver.Start(30);
    Press(w, "Ov_CB_Bcc");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return step == 3 && Windows(kPicker).empty(); }, 10000));
    driver.Stop();
    // No ";" stands at the front, since the Bcc box was empty.
    EXPECT_EQ("a@example.org,A;c@example.org,C", Text(w, "tbBcc"));
}

}  // namespace
