// Real pages served on 127.0.0.1 loaded by a real browser view; its
// NavigateComplete2 and TitleChange feed the index writer as the engine
// layer does for a panel, and the history reader then lists the visits.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <filesystem>
#include <fstream>

#include "app/features/history/cSpecialFolders.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"
#include "platform/wininet/history/history_writer.h"

using namespace tabrelle;
using webbrowser::WebBrowser;
namespace fs = std::filesystem;

namespace {

// Hands the top document's commits and titles to the writer.
class Feeder : public com::DispatchObject {
public:
    Feeder(wininet::HistoryIndexWriter& w, IDispatch* top)
        : com::DispatchObject(webbrowser::DIID_DWebBrowserEvents2), writer_(w), top_(top) {}
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) override {
        // Frames inside a page raise the same event with their own dispatch object, so the
        // comparison with top_ keeps them out of the index.
        if (id == webbrowser::evt::NavigateComplete2 && args[0].asDispatch().get() == top_) {
            current_ = args[1].asString();
            writer_.DocumentCommitted(current_);
        } else if (id == webbrowser::evt::TitleChange && !current_.empty()) {
            // TitleChange names no document, so the title goes to the address committed last;
            // titles before the first commit are dropped.
            writer_.TitleArrived(current_, args[0].asString());
        } else if (id == webbrowser::evt::DocumentComplete && args[0].asDispatch().get() == top_) {
            ++completes;
        }
        return S_OK;
    }
    // Finished top-level loads; Load compares the count before and after to know that its page is
    // done.
    int completes = 0;

private:
    wininet::HistoryIndexWriter& writer_;
    IDispatch* top_;
    std::string current_;
};

// The visits are checked through the reader's Hosts, so the rows it would show are discarded here.
class Lists : public IHistoryLists {
public:
    void ClearHosts() override {}
    void AddHostRow(const std::string&, const std::string&, std::size_t, std::int32_t) override {}
    std::optional<std::int32_t> SelectFirstHost() override { return std::nullopt; }
    void ClearUrls() override {}
    void AddUrlRow(const HistoryEntry&) override {}
    void BusyPointer(bool) override {}
    void CloseWindow() override {}
};

class Visits : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureWxApp(); }
    void SetUp() override {
        server_.Add("titled.html", "<html><head><meta charset=\"utf-8\"><title>Titled Page \xd0\x9f</title></head><body>t</body></html>");
        server_.Add("plain.html", "<html><body>no title</body></html>");
        frame_ = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(640, 480));
        frame_->Show();
        browser_ = WebBrowser::Create();
        browser_->CreateWindow(frame_, 0, 0, 600, 400);
        feeder_ = com::MakeObject<Feeder>(writer_, static_cast<IDispatch*>(browser_.get()));
        // The feeder must be connected before any navigation, or the first commit would be missed.
        ASSERT_EQ(com::Advise(browser_.get(), webbrowser::DIID_DWebBrowserEvents2, feeder_.get(), &cookie_), S_OK);
    }
    void TearDown() override {
        // The browser is closed while its parent frame still exists.
        browser_->Close();
        browser_ = nullptr;
        wxFrame* frame = frame_;
        frame->Destroy();
        // wxWidgets defers the deletion of a frame after Destroy, so the event loop runs until it
        // has left the pending list; the pointer is compared, not dereferenced.
        testsupport::PumpUntil([frame] { return !wxTheApp->IsScheduledForDestruction(frame); });
    }
    void Load(const std::string& url) {
        // Read before navigating, so completions already counted do not satisfy the wait.
        const int before = feeder_->completes;
        ASSERT_EQ(browser_->Navigate2(Variant(url)), S_OK);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return feeder_->completes > before; }, 20000)) << url;
        testsupport::PumpUntil([] { return false; }, 100);  // a title arriving late
    }
    std::vector<HistoryEntry> Read() {
        // The reader works from the file, so pending records must be written out first.
        EXPECT_TRUE(writer_.Flush());
        cSpecialFolders folders;
        folders.Report = [](const std::string& t) { ADD_FAILURE() << t; };
        Lists lists;
        EXPECT_TRUE(folders.enumDatFile(folder_, lists));
        std::vector<HistoryEntry> out;
        for (const auto& h : folders.Hosts) {
            EXPECT_EQ(h.HostName, "127.0.0.1");
            out.insert(out.end(), h.Entries.begin(), h.Entries.end());
        }
        return out;
    }
    // Matches the exact address; the result points into v, so the vector must outlive it.
    static const HistoryEntry* Find(const std::vector<HistoryEntry>& v, const std::string& url) {
        for (const auto& e : v)
            if (e.URL == url) return &e;
        return nullptr;
    }

    testsupport::TempDir dir_;
    // The declaration order matters: dir_ gives folder_, and folder_ gives writer_ its path.
    // feeder_ holds a reference to writer_ and is declared later, so it is released first.
    std::string folder_ = (dir_.path() / "History.IE5").string() + "/";
    wininet::HistoryIndexWriter writer_{{folder_ + "index.dat", std::chrono::milliseconds(0), false, "me"}};
    webbrowser::PageServer server_;
    wxFrame* frame_ = nullptr;
    ComPtr<WebBrowser> browser_;
    ComPtr<Feeder> feeder_;
    DWORD cookie_ = 0;
};

}  // namespace

TEST_F(Visits, PagesLoadedByTheEngineAreListedWithTitlesAndCounts) {
    const std::string titled = server_.Url("/titled.html");
    const std::string plain = server_.Url("/plain.html");
    // An "@" after the host is ordinary query text, so cutting a login must not cut here.
    const std::string query = server_.Url("/plain.html?mail=someone@example.com");
    std::string withLogin = plain;
    // Puts a user name and password directly after the two slashes, where the authority part
    // begins.
    withLogin.insert(withLogin.find("//") + 2, "walter:s3cret@");

    // Four loads give three addresses: titled counts twice, and withLogin must be stored as plain.
    Load(titled);
    Load(withLogin);
    Load(query);
    Load(titled);

    const auto entries = Read();
    ASSERT_EQ(entries.size(), 3u);
    const HistoryEntry* t = Find(entries, titled);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Title, "Titled Page \xd0\x9f");
    EXPECT_EQ(t->Visits, 2);
    EXPECT_GT(t->LastVisit, 46000);
    const HistoryEntry* p = Find(entries, plain);
    ASSERT_NE(p, nullptr) << "the address without its login";
    EXPECT_EQ(p->Visits, 1);
    const HistoryEntry* q = Find(entries, query);
    ASSERT_NE(q, nullptr) << "the whole address, \"@\" of the query included";
    std::ifstream in(folder_ + "index.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Searching the raw bytes also covers parts of the file that the reader does not list.
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_EQ(bytes.find("walter"), std::string::npos);

    // The index wiped while the program runs: only the next visit returns.
    fs::remove(folder_ + "index.dat");
    // The same writer_ is still running; records or counts kept in memory would show up here as
    // extra entries or as a second visit to query.
    Load(query);
    const auto after = Read();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].URL, query);
    EXPECT_EQ(after[0].Visits, 1);
}
