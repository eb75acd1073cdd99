/*
 * Drives the subclassing module through COM against a real wxFrame and checks who sees a message
 * in which order, what each may change, and when the window gets its previous procedure back. The
 * frame's size handler and the Sink objects write into one log, so the order of its entries is the
 * order of the calls. The later tests put a Recorder under the engine to see the exact words
 * passed on and to supply a known result. The engine's subscriber list belongs to the process and
 * outlasts a single test, so each test has to release its subscribers; the slot numbers in the
 * last test depend on it.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "platform/com/com.h"
#include "platform/ssubtmr/ssubtmr.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winui/props.h"
#include "shared/errorbox_testing.h"

namespace {

// Must equal the id under which the module offers its events, since Advise finds the connection
// point by it.
constexpr IID DIID___Subclass = GuidLiteral("{B8BA41B2-2292-4B02-8015-0E04B2B94A69}");
constexpr std::int32_t WM_SIZE = 5, WM_CLOSE = 16;

// Receives WndMessage events and writes them into the shared log.
class Sink final : public com::DispatchObject {
public:
    // The handler copies name and consume but keeps only the pointer to the log, so the log must
    // outlive the sink.
    Sink(std::string name, std::vector<std::string>* log, bool consume = false)
        : DispatchObject(DIID___Subclass) {
        table().method("WndMessage", 1, [=](com::DispCall& c) {
            // The event's arguments are window, message, wParam, lParam, result and consume,
            // counted from 0; message 5 heard by "pre" is logged as "pre:5".
            log->push_back(name + ":" + std::to_string(c.arg(1).asI4()));
            // Consume is passed by reference, so this value gets back to the engine.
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
            // The result is by reference too; the 7 must come back to whoever called WindowProc.
            c.setArg(4, Variant(7));
            return S_OK;
        });
    }
};

// Gives each test a newly shown frame and an empty log. Subscribers are locals of the test body,
// so they are released before TearDown destroys the frame and before log_ goes.
class SubclassLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        companiontesting::StartToolkit();
        ASSERT_TRUE(reg_.ok());
        frame_ = new wxFrame(nullptr, wxID_ANY, "watched", wxDefaultPosition, wxSize(200, 150));
        // Stands for the window's own procedure in the log; Skip lets the toolkit carry on with
        // its normal size handling.
        frame_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            log_.push_back("own");
            e.Skip();
        });
        frame_->Show();
        hWnd_ = static_cast<std::int64_t>(winui::IdOf(frame_));
        // Lets the size events of the first showing pass before a test starts to count.
        companiontesting::RunEventsFor(100);
    }
    void TearDown() override {
        // A test may have closed the frame already, so the pointer is only compared with the
        // living top-level windows and not followed until it is found there.
        for (auto* top : wxTopLevelWindows)
            if (top == frame_) frame_->Destroy();
        // wxWidgets puts off deleting a top-level window, so events have to run for the frame to
        // go.
        companiontesting::RunEventsFor(50);
    }
    // A subscriber with its response and its event sink.
    ComPtr<IDispatch> Subscriber(std::int32_t response, const std::string& name, bool consume = false) {
        ComPtr<IDispatch> s;
        EXPECT_EQ(S_OK, com::CreateObject("SubClassLib.Subclass", &s));
        // Response 0 is called after the window's own procedure, 1 before it, and 2 before it
        // while also ending the message there.
        EXPECT_EQ(S_OK, com::PutProperty(s.get(), "MsgResponse", Variant(response)));
        auto sink = com::MakeObject<Sink>(name, &log_, consume);
        DWORD cookie = 0;
        // The connection keeps the sink alive once the local pointer ends; the cookie is dropped
        // because no test unadvises.
        EXPECT_EQ(S_OK, com::Advise(s.get(), DIID___Subclass, sink.get(), &cookie));
        return s;
    }
    void Resize(int w) {
        // The tests pass a new width each time, so that there is a size change to report, and the
        // log then holds this resize alone.
        log_.clear();
        frame_->SetSize(wxSize(w, 150));
        companiontesting::RunEventsFor(150);
    }
    std::vector<std::string> Log() const {  // the first round only
        std::vector<std::string> first;
        for (const auto& e : log_) {
            // One resize can bring several size messages. The copy stops at the first repeated
            // entry: pre:5, own, post:5, pre:5, own gives the first three.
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
    // post is made first and so has the lower slot, yet pre must be logged first: the response
    // picks the pass, and slot order counts only within a pass.
    auto post = Subscriber(0, "post");
    auto pre = Subscriber(1, "pre");
    ASSERT_EQ(S_OK, com::CallMethod(post.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    ASSERT_EQ(S_OK, com::CallMethod(pre.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    Resize(240);
    EXPECT_EQ((std::vector<std::string>{"pre:5", "own", "post:5"}), Log());

    // A consumer keeps the window's own procedure and the post pass out.
    auto eat = Subscriber(2, "eat");
    // eat has a higher slot than pre, so pre still hears the message before eat ends it.
    ASSERT_EQ(S_OK, com::CallMethod(eat.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    Resize(260);
    EXPECT_EQ((std::vector<std::string>{"pre:5", "eat:5"}), Log());
    // Left attached, eat would end the message before stop, which gets a higher slot, is reached.
    ASSERT_EQ(S_OK, com::CallMethod(eat.get(), "DetachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));

    // A pre-processor that sets Consume ends it as well.
    auto stop = Subscriber(1, "stop", true);
    // stop has response 1, so only the Consume argument its sink sets can end the message.
    ASSERT_EQ(S_OK, com::CallMethod(stop.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    Resize(280);
    EXPECT_EQ((std::vector<std::string>{"pre:5", "stop:5"}), Log());

    // Detaching everything gives the window its own procedure back.
    for (auto* s : {&post, &pre, &stop})
        ASSERT_EQ(S_OK, com::CallMethod(s->get(), "DetachMessages", {Variant(hWnd_), Variant(WM_SIZE)}));
    // Four attaches have now met four detaches, so the count is zero and only the frame's own
    // handler may log.
    Resize(300);
    EXPECT_EQ((std::vector<std::string>{"own"}), Log());
}

TEST_F(SubclassLibrary, CloseRestoresAndBadHandlesAreRefused) {
    auto s = Subscriber(1, "pre");
    EXCEPINFO ex;
    // An error raised by the module arrives as DISP_E_EXCEPTION, with its own code, text and
    // source in ex.
    EXPECT_EQ(DISP_E_EXCEPTION,
              com::CallMethod(s.get(), "AttachMessages", {Variant(std::int64_t{0x1234}), Variant(WM_SIZE)}, nullptr, &ex));
    EXPECT_EQ(static_cast<HRESULT>(0x80049D09u), ex.scode);
    EXPECT_EQ("Invalid window", ex.description);
    EXPECT_EQ("MSubclass", ex.source);

    // Each argument after the window id is one more message to attach.
    ASSERT_EQ(S_OK, com::CallMethod(s.get(), "AttachMessages", {Variant(hWnd_), Variant(WM_CLOSE), Variant(WM_SIZE)}));
    log_.clear();
    frame_->Close();
    companiontesting::RunEventsFor(100);
    // Compares the raw log_ and not Log(), which would hide a repeated delivery.
    EXPECT_EQ((std::vector<std::string>{"pre:16"}), log_);  // restored at WM_CLOSE: WM_DESTROY is not seen
}

TEST_F(SubclassLibrary, WindowProcByNameTakesFullSizeWindowIdsAndWords) {
    ComPtr<IDispatch> s;
    ASSERT_EQ(S_OK, com::CreateObject("SubClassLib.Subclass", &s));
    std::vector<std::int64_t> heard;
    auto sink = com::MakeObject<WordSink>(&heard);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, com::Advise(s.get(), DIID___Subclass, sink.get(), &cookie));
    // With a smaller id the test could not tell a full-size id from one cut to 32 bits.
    ASSERT_GT(hWnd_, std::int64_t{0xFFFFFFFF});  // the id does not fit 32 bits
    // Cut to 32 bits, 1 << 40 would become 0; the -2 shows that the sign survives.
    const std::int64_t wParam = std::int64_t{1} << 40, lParam = -2;
    Variant ret(0), consume(false);
    // Nothing is attached to the window: this call delivers straight to the subscriber's own sink.
    ASSERT_EQ(S_OK, com::CallMethod(s.get(), "WindowProc",
                                    {Variant(hWnd_), Variant(WM_SIZE), Variant(wParam), Variant(lParam),
                                     Variant::ByRef(&ret), Variant::ByRef(&consume)}));
    EXPECT_EQ((std::vector<std::int64_t>{hWnd_, WM_SIZE, wParam, lParam}), heard);
    EXPECT_EQ(7, ret.asI4());
}

// An ISubclass of the client's own: it sees every argument by reference,
// changes the message words, and records who called.
class Handler final : public com::DispatchObject {
public:
    explicit Handler(std::vector<IDispatch*>* callers) : DispatchObject(IID_IDispatch) {
        table().method("WndMessage", 1, [=](com::DispCall& c) {
            // The caller comes first here, so the other arguments sit one place further on than in
            // the event: wParam is 3 and lParam is 4. The raw pointer is kept for comparing
            // identity only.
            callers->push_back(c.arg(0).asDispatch().get());
            c.setArg(3, Variant(c.arg(3).asI8() + 1));
            c.setArg(4, Variant(c.arg(4).asI8() * 2));
            return S_OK;
        }, 7, 7);
    }
};

// Records the return value a post-processor is handed, and changes it.
class ResultSink final : public com::DispatchObject {
public:
    explicit ResultSink(std::vector<std::int64_t>* heard) : DispatchObject(DIID___Subclass) {
        table().method("WndMessage", 1, [=](com::DispCall& c) {
            heard->push_back(c.arg(2).asI8());  // wParam as the first pass left it
            heard->push_back(c.arg(4).asI4());  // the previous procedure's result
            // Adding one to the result shows whether the sender gets the post-processor's value or
            // the previous procedure's.
            c.setArg(4, Variant(c.arg(4).asI4() + 1));
            return S_OK;
        });
    }
};

// This is 1024 + 7 = 1031, the number that appears in the key names and log entries below.
constexpr std::uint32_t kMine = ssubtmr::WM_USER + 7;

// The previous procedure: records what reaches it and answers 42.
struct Recorder {
    std::vector<std::int64_t> reached;
    // The lambda holds this, so a Recorder must stay in place for as long as its procedure is on a
    // window.
    ssubtmr::WndProc proc = std::make_shared<const ssubtmr::WndProcFn>(
        [this](ssubtmr::WindowId, std::uint32_t m, ssubtmr::WPARAM w, ssubtmr::LPARAM l) -> ssubtmr::LRESULT {
            reached.insert(reached.end(), {m, static_cast<std::int64_t>(w), l});
            return 42;
        });
};

TEST_F(SubclassLibrary, EventHandlerChangesReachThePreviousProcedureAndPostSeesItsResult) {
    const auto w = static_cast<ssubtmr::WindowId>(hWnd_);
    Recorder previous;
    // Set before anything is attached, so that the engine takes the Recorder's procedure as the
    // previous one.
    const ssubtmr::WndProc before = ssubtmr::SetWindowProc(w, previous.proc);
    ASSERT_TRUE(before);

    auto pre = Subscriber(1, "pre");
    std::vector<IDispatch*> callers;
    auto handler = com::MakeObject<Handler>(&callers);
    ASSERT_EQ(S_OK, com::PutProperty(pre.get(), "EventHandler", Variant(static_cast<IDispatch*>(handler.get()))));
    ComPtr<IDispatch> post;
    // MsgResponse is not set here: a new subscriber starts as a post-processor.
    ASSERT_EQ(S_OK, com::CreateObject("SubClassLib.Subclass", &post));
    std::vector<std::int64_t> heard;
    auto sink = com::MakeObject<ResultSink>(&heard);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, com::Advise(post.get(), DIID___Subclass, sink.get(), &cookie));
    for (auto* s : {&pre, &post})
        ASSERT_EQ(S_OK, com::CallMethod(s->get(), "AttachMessages", {Variant(hWnd_), Variant(std::int32_t(kMine))}));

    log_.clear();
    // The handler turns 10 and 20 into 11 and 40, the Recorder answers 42 and the post-processor
    // makes that 43.
    const ssubtmr::LRESULT result = ssubtmr::SendMessage(w, kMine, 10, 20);
    EXPECT_EQ((std::vector<std::int64_t>{kMine, 11, 40}), previous.reached);  // the handler's words
    EXPECT_EQ((std::vector<std::int64_t>{11, 42}), heard);
    EXPECT_EQ(43, result);  // what the post-processor made of it
    ASSERT_EQ(1u, callers.size());
    EXPECT_EQ(pre.get(), callers[0]);  // the handler is told which object calls
    EXPECT_TRUE(log_.empty()) << "with a handler set, the object raises no event";

    for (auto* s : {&pre, &post})
        ASSERT_EQ(S_OK, com::CallMethod(s->get(), "DetachMessages", {Variant(hWnd_), Variant(std::int32_t(kMine))}));
    // The very same procedure object must be back, not just one that behaves alike.
    EXPECT_EQ(previous.proc, ssubtmr::GetWindowProc(w));
    // The Recorder ends with this test while TearDown still runs events for the frame, so its
    // procedure must come off first.
    ssubtmr::SetWindowProc(w, before);
}

TEST_F(SubclassLibrary, TwoSubscribersTwoMessagesNeedFourDetachesAndSlotsAreReused) {
    const auto w = static_cast<ssubtmr::WindowId>(hWnd_);
    Recorder previous;
    const ssubtmr::WndProc before = ssubtmr::SetWindowProc(w, previous.proc);
    const std::int32_t m1 = kMine, m2 = kMine + 1;

    // Every subscriber of earlier tests is gone: the list starts again at slot 1.
    auto a = Subscriber(0, "a");
    auto b = Subscriber(0, "b");
    for (auto* s : {&a, &b})
        ASSERT_EQ(S_OK, com::CallMethod(s->get(), "AttachMessages", {Variant(hWnd_), Variant(m1), Variant(m2)}));
    // The count goes up once per subscriber and message: 2 times 2.
    EXPECT_EQ(4, ssubtmr::GetWindowValue(w, "MsgCount"));
    for (const char* key : {"ScMsg-1-1031", "ScMsg-1-1032", "ScMsg-2-1031", "ScMsg-2-1032"})
        EXPECT_NE(0, ssubtmr::GetWindowValue(w, key)) << key;
    EXPECT_NE(previous.proc, ssubtmr::GetWindowProc(w));

    const struct {
        ComPtr<IDispatch>* who;
        std::int32_t msg;
    } detaches[] = {{&a, m1}, {&b, m2}, {&a, m2}, {&b, m1}};
    // The order is mixed so that after two detaches both subscribers still have one message each.
    // The count runs 3, 2, 1, 0, and the previous procedure may return only at 0.
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(S_OK, com::CallMethod(detaches[i].who->get(), "DetachMessages", {Variant(hWnd_), Variant(detaches[i].msg)}));
        EXPECT_EQ(static_cast<std::intptr_t>(3 - i), ssubtmr::GetWindowValue(w, "MsgCount")) << i;
        EXPECT_EQ(i == 3, ssubtmr::GetWindowProc(w) == previous.proc) << "after detach " << i + 1;
    }
    EXPECT_EQ(0, ssubtmr::GetWindowValue(w, "ScMsg-1-1031"));
    // Detaching once more changes nothing and never counts below zero.
    ASSERT_EQ(S_OK, com::CallMethod(a.get(), "DetachMessages", {Variant(hWnd_), Variant(m1)}));
    // A value that has been removed reads as 0; the extra detach finds no entry for the window and
    // returns before it touches the count.
    EXPECT_EQ(0, ssubtmr::GetWindowValue(w, "MsgCount"));
    EXPECT_EQ(previous.proc, ssubtmr::GetWindowProc(w));

    // A released subscriber's slot goes to the next object made.
    auto c = Subscriber(0, "c");  // slot 3
    a = nullptr;                  // slot 1 free
    // The search for a free slot starts at the front, so d gets slot 1 and the key names that
    // belonged to a.
    auto d = Subscriber(0, "d");
    ASSERT_EQ(S_OK, com::CallMethod(d.get(), "AttachMessages", {Variant(hWnd_), Variant(m1)}));
    // The value stored under a key is the message number itself.
    EXPECT_EQ(m1, ssubtmr::GetWindowValue(w, "ScMsg-1-1031"));
    log_.clear();
    ssubtmr::SendMessage(w, kMine, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"d:1031"}), log_);  // and only d hears what d attached
    ASSERT_EQ(S_OK, com::CallMethod(d.get(), "DetachMessages", {Variant(hWnd_), Variant(m1)}));
    ssubtmr::SetWindowProc(w, before);
}

}  // namespace
