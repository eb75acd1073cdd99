#pragma once
// In-process servers: class factories, the four entry points of a module,
// registration under HKEY_CLASSES_ROOT, and creating objects by class id or
// ProgID.
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

namespace com {

// One class that a module serves.
struct ClassInfo {
    CLSID clsid;
    const char* progId;            // e.g. "Base64.Base64" or "ImageControl.ImageControl.1"
    const char* versionIndependentProgId;  // may be null
    const char* description;
    // Makes a new object and answers riid; the object's own reference is
    // handed to *ppv.
    HRESULT (*create)(REFIID riid, void** ppv);
    bool isControl = false;
};

// Helpers behind the module entry points (see TABRELLE_COM_SERVER).
HRESULT ServerGetClassObject(const ClassInfo* classes, std::size_t n, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT ServerCanUnloadNow();
HRESULT ServerRegister(const ClassInfo* classes, std::size_t n, const std::string& modulePath);
HRESULT ServerUnregister(const ClassInfo* classes, std::size_t n);
// The full path of the module that holds the given address.
std::string ModulePathOf(const void* address);

// Creates an object of a class through its factory: new T(args...) asked for riid.
template <typename T>
HRESULT CreateAs(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* obj = new T();
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
}

// Reads the registered module path of a class: REGDB_E_CLASSNOTREG when absent.
HRESULT RegisteredModulePath(REFCLSID clsid, std::string* path);

// VB's CreateObject: by ProgID, asking for IDispatch.
HRESULT CreateObject(const std::string& progId, ComPtr<IDispatch>* out);

// Loads the class's registered module ahead of its first object and runs
// its optional `DllPrepare` entry (S_FALSE when it has none), which may
// start slow work the first object will need.
HRESULT PrepareServer(REFCLSID clsid);

// Whether this process holds the module at `path` (as registered).
bool ModuleHeld(const std::string& path);
}  // namespace com

// Finds the class id registered for a ProgID (CO_E_CLASSSTRING when none).
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* progId);
// Loads the class's registered module, keeps it loaded, asks its factory.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void* reserved, REFIID riid, void** ppv);
// Lets go of modules whose DllCanUnloadNow says S_OK. Their code stays
// mapped, since toolkit types they registered cannot be unregistered.
void CoFreeUnusedLibraries();

// The four exported entry points of a module serving the given classes:
//   static const com::ClassInfo kClasses[] = {...};
//   TABRELLE_COM_SERVER(kClasses)
// A module with more to write at registration names two HRESULT() hooks,
// run after its classes are registered and before they are removed:
//   TABRELLE_COM_SERVER_EX(kClasses, AfterRegister, BeforeUnregister)
#define TABRELLE_COM_SERVER_EX(classes, afterRegister, beforeUnregister)                                       \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,   \
                                                                                  void** ppv) {                 \
        return com::ServerGetClassObject(classes, sizeof(classes) / sizeof((classes)[0]), clsid, riid, ppv);    \
    }                                                                                                          \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                               \
        return com::ServerCanUnloadNow();                                                                      \
    }                                                                                                          \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                             \
        HRESULT hr = com::ServerRegister(classes, sizeof(classes) / sizeof((classes)[0]),                      \
                                         com::ModulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow)));   \
        HRESULT (*after)() = afterRegister;                                                                    \
        return SUCCEEDED(hr) && after ? after() : hr;                                                          \
    }                                                                                                          \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                           \
        HRESULT (*before)() = beforeUnregister;                                                                \
        if (before) before();                                                                                  \
        return com::ServerUnregister(classes, sizeof(classes) / sizeof((classes)[0]));                         \
    }

#define TABRELLE_COM_SERVER(classes) TABRELLE_COM_SERVER_EX(classes, nullptr, nullptr)
