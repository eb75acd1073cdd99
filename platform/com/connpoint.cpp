/*
 * Delivers events from a source object to the sinks advised on it. A caller goes from the source's
 * QueryInterface to its container, then to the point for one event interface, whose Advise stores
 * the sink under a cookie that Unadvise takes back. Points and container forward AddRef and
 * Release to the owning object, so a held point keeps its owner alive.
 */
#include "platform/com/object.h"

namespace com {

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* piid) {
    if (!piid) return E_POINTER;
    *piid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    ComPtr<IDispatch> d;
    if (FAILED(sink->QueryInterface(iid_, d.put_void())) && FAILED(sink->QueryInterface(IID_IDispatch, d.put_void())))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = next_++;
    sinks_[*cookie] = d;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
    return sinks_.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

bool ConnectionPoint::Fire(DISPID id, std::vector<Variant>& args) {
    // A sink may unadvise (itself or another) while handling the event.
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> snapshot(sinks_.begin(), sinks_.end());
    // A handler may release the last outside reference to the owner, which would destroy this
    // point in mid-loop; the extra reference holds both until the loop is done.
    ComPtr<IUnknown> keepOwner(owner_);
    bool answeredFalse = false;
    for (auto& [cookie, sink] : snapshot) {
        // With sinks 1, 2 and 3, if sink 1 unadvises 2, the snapshot still lists 2 but the map
        // does not, so 2 is skipped and 3 is called. A sink advised during the event waits for the
        // next one.
        if (!sinks_.count(cookie)) continue;
        Variant answer;
        if (SUCCEEDED(sink->Invoke(id, DISPATCH_METHOD, args, &answer, nullptr)) && answer.vt() == VT_BOOL &&
            !answer.asBool())
            answeredFalse = true;
    }
    return answeredFalse;
}

HRESULT ConnectionPoints::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    ConnectionPoint* cp = find(riid);
    if (!cp) return CONNECT_E_NOCONNECTION;
    cp->AddRef();
    *ppCP = cp;
    return S_OK;
}

ConnectionPoint& ConnectionPoints::add(const IID& eventsIid) {
    // Points are held by pointer so that references handed out here and by find stay valid when
    // the vector grows.
    points_.push_back(std::make_unique<ConnectionPoint>(owner_, eventsIid));
    return *points_.back();
}

ConnectionPoint* ConnectionPoints::find(const IID& eventsIid) {
    for (auto& p : points_)
        if (p->iid() == eventsIid) return p.get();
    return nullptr;
}

HRESULT Advise(IUnknown* source, const IID& eventsIid, IUnknown* sink, DWORD* cookie) {
    if (!source) return E_POINTER;
    ComPtr<IConnectionPointContainer> cpc;
    if (HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, cpc.put_void()); FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> cp;
    if (HRESULT hr = cpc->FindConnectionPoint(eventsIid, cp.put()); FAILED(hr)) return hr;
    return cp->Advise(sink, cookie);
}

// The cookie must go back to the point that issued it: every point counts from 1, so the same
// number can name different sinks under different event interfaces.
HRESULT Unadvise(IUnknown* source, const IID& eventsIid, DWORD cookie) {
    if (!source) return E_POINTER;
    ComPtr<IConnectionPointContainer> cpc;
    if (HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, cpc.put_void()); FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> cp;
    if (HRESULT hr = cpc->FindConnectionPoint(eventsIid, cp.put()); FAILED(hr)) return hr;
    return cp->Unadvise(cookie);
}

HRESULT DispatchObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == primary_) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // An object without event interfaces does not claim to be a container; the request then goes
    // on to QueryOther.
    if (riid == IID_IConnectionPointContainer && !points_.empty()) {
        *ppv = static_cast<IConnectionPointContainer*>(&points_);
        AddRef();
        return S_OK;
    }
    return QueryOther(riid, ppv);
}

}  // namespace com
