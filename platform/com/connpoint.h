#pragma once
// Events through connection points: a sink object (an IDispatch of the
// caller's) is advised to a source's connection point and receives each
// event as an Invoke with the event's dispatch id.
#include <map>
#include <memory>

#include "platform/com/dispatch.h"

class IConnectionPoint;

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* piid) = 0;
    // The sink must answer IDispatch (or the event interface); cookie > 0.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

// Property-change notification: a control's container advises a sink (an
// IDispatch) on this interface and hears OnChanged(dispid) when a property
// changed from inside the control.
inline constexpr IID IID_IPropertyNotifySink = GuidLiteral("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
constexpr DISPID DISPID_PropertyOnChanged = 1;

namespace com {

// A connection point owned by an object: its references count on the owner.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown* owner, const IID& eventsIid) : owner_(owner), iid_(eventsIid) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT GetConnectionInterface(IID* piid) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;

    // Fires an event to every sink in the order they were advised. By-reference
    // arguments are shared, so a sink sees what an earlier one wrote (Cancel).
    // A sink that fails does not stop the others. True when a sink answered
    // the Boolean False (how page events ask to cancel their default action).
    bool Fire(DISPID id, std::vector<Variant>& args);
    bool Fire(DISPID id, std::vector<Variant>&& args) { return Fire(id, args); }
    bool Fire(DISPID id) {
        std::vector<Variant> none;
        return Fire(id, none);
    }
    std::size_t sinkCount() const { return sinks_.size(); }
    // Drops every sink (the owner is closing).
    void Clear() { sinks_.clear(); }
    const IID& iid() const { return iid_; }

private:
    IUnknown* owner_;
    IID iid_;
    DWORD next_ = 1;
    std::map<DWORD, ComPtr<IDispatch>> sinks_;
};

// The container side, for an object with one or more event interfaces.
class ConnectionPoints final : public IConnectionPointContainer {
public:
    explicit ConnectionPoints(IUnknown* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    ConnectionPoint& add(const IID& eventsIid);
    ConnectionPoint* find(const IID& eventsIid);
    bool empty() const { return points_.empty(); }

private:
    IUnknown* owner_;
    std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

// Connects a sink to the source's connection point for eventsIid.
HRESULT Advise(IUnknown* source, const IID& eventsIid, IUnknown* sink, DWORD* cookie);
HRESULT Unadvise(IUnknown* source, const IID& eventsIid, DWORD cookie);

}  // namespace com
