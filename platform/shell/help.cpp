#include "platform/shell/help.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <filesystem>
#include <memory>
#include <set>

#include "platform/shell/shell.h"

namespace fs = std::filesystem;

namespace shell {
namespace {

struct Viewer {
    std::unique_ptr<wxHtmlHelpController> controller;
    std::set<std::string> books;
};

Viewer& TheViewer() {
    static Viewer v;
    return v;
}

std::string Slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace

HelpTarget ResolveHelpTopic(const std::string& fileAndTopic) {
    HelpTarget t;
    const std::string text = Slashes(fileAndTopic);
    const auto sep = text.find("::");
    std::string file = text.substr(0, sep);
    std::string topic = sep == std::string::npos ? std::string() : text.substr(sep + 2);

    // The book: "<folder>/<name>.chm", a bare name meaning the program folder.
    const fs::path chm(file);
    if (chm.filename().empty() || chm.stem().empty()) return t;
    fs::path folder = chm.parent_path();
    if (file.find('/') == std::string::npos) folder = ProgramFolder();
    t.book = (folder / "help" / (chm.stem().string() + ".hhp")).string();

    // The topic: "/page.htm#anchor>window"; the window type has no meaning here.
    while (!topic.empty() && topic.front() == '/') topic.erase(0, 1);
    if (const auto gt = topic.find('>'); gt != std::string::npos) topic.erase(gt);
    if (const auto hash = topic.find('#'); hash != std::string::npos) {
        t.anchor = topic.substr(hash + 1);
        topic.erase(hash);
    }
    // Only a file of the book's own folder: no way out of it.
    if (topic == "." || topic == ".." || topic.find('/') != std::string::npos) return t;
    t.topic = topic;
    t.ok = true;
    return t;
}

bool HtmlHelpTopic(wxWindow* owner, const std::string& fileAndTopic) {
    const HelpTarget t = ResolveHelpTopic(fileAndTopic);
    if (!t.ok) return false;
    std::error_code ec;
    if (!fs::is_regular_file(t.book, ec)) return false;
    const fs::path page = fs::path(t.book).parent_path() / t.topic;
    if (!t.topic.empty() && !fs::is_regular_file(page, ec)) return false;

    // Failures are our false, never a log window of the toolkit's.
    wxLogNull quiet;
    Viewer& v = TheViewer();
    if (!v.controller) v.controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
    // The viewer is a window of its own, not a child of the owner: a child
    // would die with its owner behind the controller's back.
    (void)owner;
    if (!v.books.count(t.book)) {
        if (!v.controller->AddBook(wxFileName(wxString::FromUTF8(t.book)), false)) return false;
        v.books.insert(t.book);
    }
    if (t.topic.empty()) return v.controller->DisplayContents();
    // The page by its full location, so that a name two books share opens
    // the one asked for.
    const wxString url = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(page.string())));
    if (!v.controller->Display(url)) return false;
    // The anchor is a place on the page: a missing one still shows the page.
    if (!t.anchor.empty())
        if (wxHtmlHelpWindow* w = v.controller->GetHelpWindow(); w && w->GetHtmlWindow())
            w->GetHtmlWindow()->LoadPage(url + "#" + wxString::FromUTF8(t.anchor));
    return true;
}

namespace {

// The viewer's windows are destroyed at a later idle turn, and the help
// window tells its controller as it goes: the controller must outlive it.
class RetiringController : public wxTimer {
public:
    RetiringController(std::unique_ptr<wxHtmlHelpController> c, wxHtmlHelpWindow* window)
        : controller_(std::move(c)), window_(window) {
        Start(20);
    }
    void Notify() override {
        if (window_) return;
        Stop();
        controller_.reset();
        wxTheApp->CallAfter([this] { delete this; });
    }

private:
    std::unique_ptr<wxHtmlHelpController> controller_;
    wxWeakRef<wxHtmlHelpWindow> window_;
};

}  // namespace

void CloseHelp() {
    Viewer& v = TheViewer();
    if (v.controller) {
        wxHtmlHelpWindow* window = v.controller->GetHelpWindow();
        v.controller->Quit();
        if (window && wxTheApp)
            new RetiringController(std::move(v.controller), window);
        else
            v.controller.reset();
    }
    v.books.clear();
}

}  // namespace shell
