/*
 * Creates objects from classes that modules serve, with the registry as the link between the two
 * sides. Inside a module, ServerRegister writes its path and names under HKEY_CLASSES_ROOT, and
 * ServerGetClassObject hands out a factory for a class in its table. On the client side, a ProgID
 * leads to a class id, that to a module path, LoadModule opens the file and keeps it in g_loaded,
 * and the module's factory makes the object. g_moduleCount counts live objects and locks, and
 * CoFreeUnusedLibraries lets go of a module that says it can be unloaded.
 */
#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/com/modulecheck.h"
#include "platform/com/server.h"
#include "platform/registry/winreg.h"

namespace com {
namespace {

// Raised by the RefCount constructor and LockServer, lowered by their opposites; zero means the
// module may be let go.
std::atomic<long> g_moduleCount{0};

// Being a RefCount, a factory counts as a live object too, so a client holding one keeps its
// module from reporting that it can unload.
class ClassFactory final : public IClassFactory, public RefCount {
public:
    explicit ClassFactory(const ClassInfo& info) : info_(info) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Objects here cannot be part of an outer object, so a non-null outer is refused before
        // anything is created.
        if (outer) return CLASS_E_NOAGGREGATION;
        return info_.create(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock) ModuleAddRef();
        else ModuleRelease();
        return S_OK;
    }

private:
    // A reference into the module's class table, which must outlive the factory; a static array
    // does.
    const ClassInfo& info_;
};

// Reads the default (or a named) string value of a key.
LONG ReadString(HKEY root, const std::string& path, const char* name, std::string* out) {
    HKEY k;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k);
    if (rc) return rc;
    DWORD type = 0, cb = 0;
    // The first query only asks for the size, the second fetches the data. Trailing zero bytes are
    // then dropped, since WriteString stores the terminator as part of the value. On failure out
    // is left alone.
    rc = RegQueryValueExA(k, name, nullptr, &type, nullptr, &cb);
    if (rc == ERROR_SUCCESS) {
        std::string buf(cb, '\0');
        rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb);
        if (rc == ERROR_SUCCESS) {
            buf.resize(cb);
            while (!buf.empty() && buf.back() == '\0') buf.pop_back();
            *out = buf;
        }
    }
    RegCloseKey(k);
    return rc;
}

LONG WriteString(HKEY root, const std::string& path, const char* name, const std::string& value) {
    HKEY k;
    LONG rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc) return rc;
    rc = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
    return rc;
}

// Only getClassObject is required; the other two functions stay null when a module does not export
// them.
struct LoadedModule {
    void* handle = nullptr;
    HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT (*canUnloadNow)() = nullptr;
    HRESULT (*prepare)() = nullptr;
};

// Guards g_loaded. It is not recursive, so code run while it is held must not call back into
// LoadModule, ModuleHeld or CoFreeUnusedLibraries.
std::mutex g_loadedMu;
std::map<std::string, LoadedModule> g_loaded;

HRESULT LoadModule(const std::string& path, LoadedModule* out) {
    std::lock_guard<std::mutex> lock(g_loadedMu);
    auto it = g_loaded.find(path);
    if (it != g_loaded.end()) {
        *out = it->second;
        return S_OK;
    }
    // A cut-short file would be a bus error inside the loader, not an error.
    if (CheckModuleFile(path) == ModuleFile::Damaged) return CLASS_E_CLASSNOTAVAILABLE;
    // Kept mapped for good: a module may have registered toolkit types.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) return CO_E_DLLNOTFOUND;
    LoadedModule m;
    m.handle = h;
    m.getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(h, "DllGetClassObject"));
    m.canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllCanUnloadNow"));
    m.prepare = reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllPrepare"));
    // Without this export no object can be made, so the file is not entered in g_loaded and the
    // handle is given back.
    if (!m.getClassObject) {
        dlclose(h);
        return CO_E_ERRORINDLL;
    }
    g_loaded[path] = m;
    *out = m;
    return S_OK;
}

}  // namespace

void ModuleAddRef() { ++g_moduleCount; }
void ModuleRelease() { --g_moduleCount; }
long ModuleCount() { return g_moduleCount.load(); }

HRESULT ServerGetClassObject(const ClassInfo* classes, std::size_t n, REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        if (classes[i].clsid == clsid) {
            // The new factory starts with one reference. QueryInterface adds the caller's, and
            // Release drops ours, which also deletes the factory when riid was not supported.
            auto* f = new ClassFactory(classes[i]);
            HRESULT hr = f->QueryInterface(riid, ppv);
            f->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerCanUnloadNow() { return ModuleCount() == 0 ? S_OK : S_FALSE; }

HRESULT ServerRegister(const ClassInfo* classes, std::size_t n, const std::string& modulePath) {
    // An empty path comes from ModulePathOf when the address belongs to no module.
    if (modulePath.empty()) return SELFREG_E_CLASS;
    for (std::size_t i = 0; i < n; ++i) {
        const ClassInfo& c = classes[i];
        std::string id = GuidToString(c.clsid);
        std::string key = "CLSID\\" + id;
        // rc carries the first failure: each later write is skipped, and entries already written
        // stay.
        LONG rc = WriteString(HKEY_CLASSES_ROOT, key, "", c.description ? c.description : "");
        // RegisteredModulePath reads this default value back to find the file to load.
        if (!rc) rc = WriteString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", modulePath);
        if (!rc) rc = WriteString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", "Apartment");
        if (!rc && c.progId) rc = WriteString(HKEY_CLASSES_ROOT, key + "\\ProgID", "", c.progId);
        if (!rc && c.progId) rc = WriteString(HKEY_CLASSES_ROOT, c.progId, "", c.description ? c.description : "");
        if (!rc && c.progId) rc = WriteString(HKEY_CLASSES_ROOT, std::string(c.progId) + "\\CLSID", "", id);
        if (!rc && c.versionIndependentProgId) {
            rc = WriteString(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID", "", c.versionIndependentProgId);
            if (!rc) rc = WriteString(HKEY_CLASSES_ROOT, c.versionIndependentProgId, "", c.description ? c.description : "");
            if (!rc) rc = WriteString(HKEY_CLASSES_ROOT, std::string(c.versionIndependentProgId) + "\\CLSID", "", id);
            if (!rc && c.progId)
                rc = WriteString(HKEY_CLASSES_ROOT, std::string(c.versionIndependentProgId) + "\\CurVer", "", c.progId);
        }
        if (!rc && c.isControl) rc = WriteString(HKEY_CLASSES_ROOT, key + "\\Control", "", "");
        if (rc) return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT ServerUnregister(const ClassInfo* classes, std::size_t n) {
    // A key that is already gone is fine; any other failure is not.
    auto removed = [](LONG rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND; };
    // A failure is remembered but does not stop the loop, so as much as possible is removed.
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < n; ++i) {
        const ClassInfo& c = classes[i];
        // Only remove names that still point at this class.
        for (const char* prog : {c.progId, c.versionIndependentProgId}) {
            if (!prog) continue;
            std::string registered;
            LONG rc = ReadString(HKEY_CLASSES_ROOT, std::string(prog) + "\\CLSID", "", &registered);
            // If another class has taken over the ProgID, rc stays ERROR_SUCCESS and its key is
            // kept.
            if (rc == ERROR_SUCCESS && registered == GuidToString(c.clsid))
                rc = SHDeleteKeyA(HKEY_CLASSES_ROOT, prog);
            if (!removed(rc)) hr = SELFREG_E_CLASS;
        }
        if (!removed(SHDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + GuidToString(c.clsid)).c_str())))
            hr = SELFREG_E_CLASS;
    }
    return hr;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    char resolved[4096];
    // Registration needs a path that holds from any working directory; if it cannot be resolved,
    // the loader's own name for the file is returned.
    if (realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

HRESULT RegisteredModulePath(REFCLSID clsid, std::string* path) {
    std::string p;
    if (ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "", &p) != ERROR_SUCCESS ||
        p.empty())
        return REGDB_E_CLASSNOTREG;
    *path = p;
    return S_OK;
}

HRESULT CreateObject(const std::string& progId, ComPtr<IDispatch>* out) {
    CLSID clsid;
    if (HRESULT hr = CLSIDFromProgID(progId, &clsid); FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, out->put_void());
}

HRESULT PrepareServer(REFCLSID clsid) {
    std::string path;
    if (HRESULT hr = RegisteredModulePath(clsid, &path); FAILED(hr)) return hr;
    LoadedModule m;
    if (HRESULT hr = LoadModule(path, &m); FAILED(hr)) return hr;
    // Runs outside g_loadedMu, so the hook may itself create objects. It runs on each call, not
    // just the first.
    return m.prepare ? m.prepare() : S_FALSE;
}

bool ModuleHeld(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_loadedMu);
    return g_loaded.count(path) != 0;
}

}  // namespace com

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    std::string text;
    // An empty ProgID would leave a key path with no name before CLSID, so it is refused first.
    if (progId.empty() || com::ReadString(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", &text) != ERROR_SUCCESS)
        return CO_E_CLASSSTRING;
    return CLSIDFromString(text, clsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* progId) {
    if (!progId) return E_POINTER;
    if (com::ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\ProgID", "", progId) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::string path;
    if (HRESULT hr = com::RegisteredModulePath(clsid, &path); FAILED(hr)) return hr;
    // Works on a copy of the entry after the lock is gone. If CoFreeUnusedLibraries drops the
    // entry meanwhile, RTLD_NODELETE keeps the function pointers valid.
    com::LoadedModule m;
    if (HRESULT hr = com::LoadModule(path, &m); FAILED(hr)) return hr;
    return m.getClassObject(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, ctx, nullptr, IID_IClassFactory, factory.put_void()); FAILED(hr))
        return hr;
    return factory->CreateInstance(outer, riid, ppv);
}

void CoFreeUnusedLibraries() {
    std::lock_guard<std::mutex> lock(com::g_loadedMu);
    for (auto it = com::g_loaded.begin(); it != com::g_loaded.end();) {
        // Modules without DllCanUnloadNow stay loaded. The call is made under the lock, and erase
        // returns the next entry, so this branch needs no increment.
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            it = com::g_loaded.erase(it);
        } else {
            ++it;
        }
    }
}
