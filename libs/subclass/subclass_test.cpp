#include <gtest/gtest.h>
#include <wx/frame.h>

#include "platform/com/com.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winui/props.h"
#include "shared/errorbox_testing.h"

namespace {

constexpr IID DIID___Subclass = GuidLiteral("{B8BA41B2-2292-4B02-8015-0E04B2B94A69}");
constexpr std::int32_t WM_SIZE = 5, WM_CLOSE = 16;

// Receives WndMessage events and writes them into the shared log.
class Sink final : public com::DispatchObject {
public:
    Sink(std::string name, std::vector<std::string>* log, bool consume = false)
        : DispatchObject(DIID___Subclass) {
        table().method("WndMessage", 1, [=](com::DispCall& c) {
            log->push_back(name + ":" + std::to_string(c.arg(1).asI4()));
            if (consume) c.setArg(5, Variant(true));
            return S_OK;
        });
    }
};

// Records the window id and the three message words of each WndMessage.
class WordSink final : public com::DispatchObject {
public:
    explicit WordSink(std::vector<std::int64_t>* heard) : DispatchObject(DIID___Subclass) {
        table().method("WndMessage", 1, [=](com::DispCall& c) {
            for (int i = 0; i < 4; ++i) heard->push_back(c.arg(i).asI8());
            c.setArg(4, Variant(7));
            return S_OK;
        });
    }
};

class SubclassLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        companiontesting::StartToolkit();
        ASSERT_TRUE(reg_.ok());
        frame_ = new wxFrame(nullptr, wxID_ANY, "watched", wxDefaultPosition, wxSize(200, 150));
        frame_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            log_.push_back("own");
            e.Skip();
        });
        frame_->Show();
        hWnd_ = static_cast<std::int64_t>(winui::IdOf(frame_));
        companiontesting::RunEventsFor(100);
    }
    void TearDown() override {
        for (auto* top : wxTopLevelWindows)
            if (top == frame_) frame_->Destroy();
        companiontesting::RunEventsFor(50);
    }
    // A subscriber with its response and its event sink.
    ComPtr<IDispatch> Subscriber(std::int32_t response, const std::string& name, bool consume = false) {
        ComPtr<IDispatch> s;
        EXPECT_EQ(S_OK, com::CreateObject("SubClassLib.Subclass", &s));
        EXPECT_EQ(S_OK, com::PutProperty(s.get(), "MsgResponse", Variant(response)));
        auto sink = com::MakeObject<Sink>(name, &log_, consume);
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, com::Advise(s.get(), DIID___Subclass, sink.get(), &cookie));
        return s;
    }
    void Resize(int w) {
        log_.clear();
        frame_->SetSize(wxSize(w, 150));
        companiontesting::RunEventsFor(150);
    }
    std::vector<std::string> Log() const {  // the first round only
        std::vector<std::string> first;
        for (const auto& e : log_) {
            if (std::find(first.begin(), first.end(), e) != first.end()) break;
            first.push_back(e);
        }
        return first;
    }
    companiontesting::RegisteredModule reg_{testsupport::BinDir() / "SubClass.so"};
    wxFrame* frame_ = nullptr;
    std::int64_t hWnd_ = 0;
    std::vector<std::string> log_;
};

TEST_F(SubclassLibrary, PreOriginalPostAndConsume) {
    auto post = Subscriber(0, "post");
    auto pre = Subscriber(1, "pre");
    ASSERT_EQ(S_OK, com::CallMethod(post.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    ASSERT_EQ(S_OK, com::CallMethod(pre.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    Resize(240);
    EXPECT_EQ((std::vector<std::string>{"pre:5", "own", "post:5"}), Log());

    // A consumer keeps the window's own procedure and the post pass out.
    auto eat = Subscriber(2, "eat");
    ASSERT_EQ(S_OK, com::CallMethod(eat.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    Resize(260);
    EXPECT_EQ((std::vector<std::string>{"pre:5", "eat:5"}), Log());
    ASSERT_EQ(S_OK, com::CallMethod(eat.get(), "DetachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));

    // A pre-processor that sets Consume ends it as well.
    auto stop = Subscriber(1, "stop", true);
    ASSERT_EQ(S_OK, com::CallMethod(stop.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    Resize(280);
    EXPECT_EQ((std::vector<std::string>{"pre:5", "stop:5"}), Log());

    // Detaching everything gives the window its own procedure back.
    for (auto* s : {&post, &pre, &stop})
        ASSERT_EQ(S_OK, com::CallMethod(s->get(), "DetachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    Resize(300);
    EXPECT_EQ((std::vector<std::string>{"own"}), Log());
}

TEST_F(SubclassLibrary, CloseRestoresAndBadHandlesAreRefused) {
    auto s = Subscriber(1, "pre");
    EXCEPINFO ex;
    EXPECT_EQ(DISP_E_EXCEPTION,
              com::CallMethod(s.get(), "AttachMessages", {Variant(std::int64_t{0x1234}), Variant(WM_SIZE)}, nullptr, &ex));
    EXPECT_EQ(static_cast<HRESULT>(0x80049D09u), ex.scode);
    EXPECT_EQ("Invalid window", ex.description);
    EXPECT_EQ("MSubclass", ex.source);

    ASSERT_EQ(S_OK, com::CallMethod(s.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_CLOSE), Variant(WM_SIZE)}));
    log_.clear();
    frame_->Close();
    companiontesting::RunEventsFor(100);
    EXPECT_EQ((std::vector<std::string>{"pre:16"}), log_);  // restored at WM_CLOSE: WM_DESTROY is not seen
}

TEST_F(SubclassLibrary, WindowProcByNameTakesFullSizeWindowIdsAndWords) {
    ComPtr<IDispatch> s;
    ASSERT_EQ(S_OK, com::CreateObject("SubClassLib.Subclass", &s));
    std::vector<std::int64_t> heard;
    auto sink = com::MakeObject<WordSink>(&heard);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, com::Advise(s.get(), DIID___Subclass, sink.get(), &cookie));
    ASSERT_GT(hWnd_, std::int64_t{0xFFFFFFFF});  // the id does not fit 32 bits
    const std::int64_t wParam = std::int64_t{1} << 40, lParam = -2;
    Variant ret(0), consume(false);
    ASSERT_EQ(S_OK, com::CallMethod(s.get(), "WindowProc",
                                    {Variant(hWnd_), Variant(WM_SIZE), Variant(wParam), Variant(lParam),
                                     Variant::ByRef(&ret), Variant::ByRef(&consume)}));
    EXPECT_EQ((std::vector<std::int64_t>{hWnd_, WM_SIZE, wParam, lParam}), heard);
    EXPECT_EQ(7, ret.asI4());
}

}  // namespace
