// The module that serves the file-system object by its ProgID.
#include "platform/com/com.h"
#include "platform/shell/fso.h"

namespace {

HRESULT CreateFileSystem(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    ComPtr<IDispatch> obj = shell::NewFileSystemObject();
    return obj->QueryInterface(riid, ppv);
}

const com::ClassInfo kClasses[] = {
    {shell::CLSID_FileSystemObject, shell::kFileSystemProgId, nullptr, "File system object", &CreateFileSystem},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
