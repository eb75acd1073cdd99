#pragma once
// Documents, windows and elements of a page: automation objects whose
// members are answered by our extension in the page's process.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace webbrowser {

struct ViewState;

// A page object's name: its frame, the generation of the document it
// belongs to, and its handle there.
struct DomKey {
    std::uint64_t frame = 0;
    std::uint32_t generation = 0;
    std::uint32_t handle = 0;
    friend bool operator<(const DomKey& a, const DomKey& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        if (a.generation != b.generation) return a.generation < b.generation;
        return a.handle < b.handle;
    }
    friend bool operator==(const DomKey& a, const DomKey& b) {
        return a.frame == b.frame && a.generation == b.generation && a.handle == b.handle;
    }
};

// Whether clicks on a page object (a document, window or element) are held
// in the page until its sinks have answered: a held click's default action
// runs afterwards only when no sink cancelled it; a click that is not held
// runs at once, and a sink's False then comes too late to stop it. The host
// sets it from the flags that decide its answer. By dispatch id, or by this
// name, as a Boolean property.
inline constexpr DISPID kDispHoldClicks = 9001;
inline constexpr const char* kHoldClicksName = "tabrelle.holdClicks";
HRESULT HoldClicks(IDispatch* pageObject, bool hold);

// Batched reads of a document (or any page object with collections):
// tabrelle.collect(collection, "name,name,...") answers in one round trip
// an array with one row per item of the collection (links, images,
// scripts, forms, all, ...), each row an array of the values asked in
// their order; "*" in the names gives the element object itself, fileSize
// the bytes its response carried (as the element's fileSize reads).
inline constexpr DISPID kDispCollect = 9002;
inline constexpr const char* kCollectName = "tabrelle.collect";
// tabrelle.summary (a document's property): what the page sends of itself
// once the engine has reported it loaded, read without a round trip (until
// it has come, the page is asked, with the same answer): an array of
//   [0] counts: array of links, images, scripts, forms and all elements,
//   [1] links: rows of href, innerText,
//   [2] images: rows of src, nameProp, fileSize,
//   [3] scripts: rows of outerHTML.
inline constexpr DISPID kDispSummary = 9003;
inline constexpr const char* kSummaryName = "tabrelle.summary";

// How many page objects the page keeps handles for in this object's
// document (a read-only Long): what the UI has not given back yet.
inline constexpr DISPID kDispHandleCount = 9004;
inline constexpr const char* kHandleCountName = "tabrelle.handleCount";

// tabrelle.rawSource() (a document's method): the bytes the engine received
// for this document, as a byte array, never fetched again; an error with the
// reason when the engine kept none. What a document saves of itself to a
// stream.
inline constexpr DISPID kDispRawSource = 9005;
inline constexpr const char* kRawSourceName = "tabrelle.rawSource";

// tabrelle.values("name,name.member,...") (any page object's method): the
// values of several members in one round trip, as an array in the order
// asked; a name with dots reads member after member from this object.
// A read that fails, or reaches nothing on the way, gives Null.
inline constexpr DISPID kDispValues = 9006;
inline constexpr const char* kValuesName = "tabrelle.values";

// tabrelle.hookElements(collection, hold) (a document's method): in one
// round trip, listens for every element event on each element of the
// collection and holds their clicks (hold True) or lets them go, answering
// the elements as rows of one (as collect with "*"); Advise and holdClicks
// on those elements then ask the page nothing more. What a sink per element
// would otherwise ask of each.
inline constexpr DISPID kDispHookElements = 9007;
inline constexpr const char* kHookElementsName = "tabrelle.hookElements";

// tabrelle.reply() (a document's method): what the engine's reply for this
// document said, as an array: [0] its Content-Type ("" none), [1] its size
// in bytes (Content-Length, else the bytes received; -1 unknown), [2] its
// Date and [3] its Last-Modified, each a file time (100 ns since 1601),
// 0 when the reply had none. What the page's properties show.
inline constexpr DISPID kDispReply = 9008;
inline constexpr const char* kReplyName = "tabrelle.reply";

// Sinks of one event interface of a page object; Fire reports whether a
// sink answered False, which cancels a click's default action.
using EventPoint = com::ConnectionPoint;

class DomObject final : public IDispatch, public IConnectionPointContainer, public com::RefCount {
public:
    DomObject(std::shared_ptr<ViewState> state, const DomKey& key, bool document);
    ~DomObject();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override;
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                   EXCEPINFO* excep) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    std::uint64_t frame() const { return key_.frame; }
    std::uint32_t handle() const { return key_.handle; }
    const DomKey& key() const { return key_; }
    bool IsDocument() const { return document_; }
    // The page handed this object out once more.
    void Handed() { ++handed_; }
    // False once its document was replaced.
    bool Alive() const;
    // Fires a page event to the sinks of every interface that carries it.
    // Returns true when a sink cancelled it.
    bool FireEvent(const std::string& type);
    HRESULT HoldClicks(bool hold);
    // The page listens for these events on this object and holds its
    // clicks or not (a hookElements answer).
    void Hooked(const std::vector<std::string>& types, bool hold);

private:
    // Hooks the elements of a collection of this document (hookElements).
    HRESULT HookElements(const std::string& collection, bool hold, Variant* result, EXCEPINFO* excep);

    // The engine frame this window or document is of (0 when not found).
    std::uint64_t FrameOf();
    // The document of the frame whose window this is, reached in that
    // frame itself (its origin may differ from the one reading); null.
    ComPtr<IDispatch> FrameDocument();

    bool holdClicks_ = false;
    // What the page is known to do for this object: the event types it
    // listens for, and whether its clicks' hold is holdClicks_. It forgets
    // neither while this object lives (its handle is given back with it).
    std::set<std::string> listening_;
    bool holdKnown_ = false;
    std::shared_ptr<ViewState> state_;
    DomKey key_;
    bool document_;
    std::uint32_t handed_ = 1;
    std::vector<std::unique_ptr<EventPoint>> points_;
};

// A page's command target (the HTML command group) as an automation
// object: QueryStatus(command id) answers OLECMDF_ flags, Exec(command id)
// runs it. Handed with a context menu, and answered by page objects asked
// for IID_IOleCommandTarget.
// A document's target acts on that document's frame (print, save of what
// its last context menu was opened on); one made for the view (frame 0), on
// the page. Exec's second argument is the command's input: for the saves,
// the folder the save chooser opens in.
class CommandTarget final : public com::DispatchObject {
public:
    explicit CommandTarget(std::shared_ptr<ViewState> state, std::uint64_t frame = 0);
    std::int32_t Status(std::int32_t cmd);
    HRESULT Exec(std::int32_t cmd, const Variant& input = {}, EXCEPINFO* excep = nullptr);

private:
    std::shared_ptr<ViewState> state_;
    std::uint64_t frame_;
};

// The event object a handler reads through window.event while it runs.
class EventObject final : public com::DispatchObject {
public:
    struct Data {
        std::string type;
        ComPtr<IDispatch> srcElement;
        std::int32_t button = 0, keyCode = 0, x = 0, y = 0, line = 0;
        bool ctrl = false, shift = false, alt = false;
        std::string message, url;
        Variant returnValue;
        // Whether the page has asked for a new window since it sent the
        // event: a click's window.open reaches us at once, while the click's
        // own mouse events wait for their turn.
        std::function<bool()> windowAskedSince;
    };
    explicit EventObject(Data d);
    const Data& data() const { return d_; }

private:
    Data d_;
};

}  // namespace webbrowser

// The name callers used before; goes once they use the one above.
namespace webkit = webbrowser;
