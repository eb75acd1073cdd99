#pragma once
// The base of our automation classes: reference counting, IDispatch over a
// DispatchTable, and connection points for events.
#include "platform/com/connpoint.h"

namespace com {

class DispatchObject : public IDispatch, public RefCount {
public:
    // primaryIid: the class's own dual interface id, answered beside IDispatch.
    explicit DispatchObject(const IID& primaryIid) : primary_(primaryIid), points_(this) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override { return table_.GetIDsOfNames(name, id); }
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                   EXCEPINFO* excep) override {
        return table_.Invoke(id, flags, args, result, excep);
    }

protected:
    // Members are added in the derived class's constructor.
    DispatchTable& table() { return table_; }
    // Declares an event interface; fire through the returned point.
    ConnectionPoint& addEvents(const IID& eventsIid) { return points_.add(eventsIid); }
    ConnectionPoints& connectionPoints() { return points_; }
    // Other interfaces a derived class answers; E_NOINTERFACE by default.
    virtual HRESULT QueryOther(REFIID, void** ppv) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    IID primary_;
    DispatchTable table_;
    ConnectionPoints points_;
};

}  // namespace com
