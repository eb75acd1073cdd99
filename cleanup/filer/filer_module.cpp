// The file object library: cFiler over one file handle, with the overwrite
// that the wipe runs on every file before deleting it.
#include "cleanup/filer/filer.h"
#include "platform/com/com.h"

namespace {

// The class and interface ids are how COM clients find this object, so a changed digit would cut
// off callers and registrations that hold the old value.
constexpr CLSID CLSID_cFiler = GuidLiteral("{BA046B4D-033B-4CE7-9F20-561DC7915840}");
constexpr IID IID__cFiler = GuidLiteral("{20FA4270-0E29-4B1F-B99B-479232441E1D}");
constexpr HRESULT kSubscriptOutOfRange = static_cast<HRESULT>(0x800A0009u);

// Adds the number in unsigned arithmetic and casts afterwards, which sets the top bit and so makes
// the result a failure to FAILED. For example 45600 is 0xB220, so W32F_UNKNOWN_ERROR reaches the
// caller as 0x800AB220.
HRESULT ErrorCode(int number) { return static_cast<HRESULT>(0x800A0000u + static_cast<std::uint32_t>(number)); }

// Each COM object owns one FileObject, so the open file, its position and AutoFlush carry over
// from one call to the next. The constructor ties names and dispatch ids to lambdas that convert
// the arguments, call file_ and store the result.
class cFiler final : public com::DispatchObject {
public:
    cFiler() : DispatchObject(IID__cFiler) {
        // The two numbers closing each entry are the least and most arguments it takes. IsOpen
        // goes without Member because it only compares the descriptor and has nothing to throw.
        table()
            .get("FileHandle", 1, Member([this](com::DispCall& c) { c.setResult(file_.FileHandle()); return S_OK; }), 0, 0)
            .get("FileName", 2, Member([this](com::DispCall& c) { c.setResult(file_.FileName()); return S_OK; }), 0, 0)
            .get("IsOpen", 3, [this](com::DispCall& c) { c.setResult(file_.IsOpen()); return S_OK; }, 0, 0)
            .get("AutoFlush", 4, Member([this](com::DispCall& c) { c.setResult(file_.AutoFlush()); return S_OK; }), 0, 0)
            .put("AutoFlush", 4, Member([this](com::DispCall& c) {
                bool v = false;
                if (HRESULT hr = c.value().toBool(&v); FAILED(hr)) return hr;
                file_.SetAutoFlush(v);
                return S_OK;
            }), 1, 1)
            .method("OpenFile", 5, Member([this](com::DispCall& c) {
                std::string name;
                std::int32_t access = 0, share = 0;
                if (HRESULT hr = ReadOpenArgs(c, &name, &access, &share); FAILED(hr)) return hr;
                file_.OpenFile(name, static_cast<std::uint32_t>(access), static_cast<std::uint32_t>(share));
                return S_OK;
            }), 3, 3)
            .method("CloseFile", 6, Member([this](com::DispCall&) { file_.CloseFile(); return S_OK; }), 0, 0)
            .method("ReadBytes", 7, Member([this](com::DispCall& c) {
                std::int32_t count = 0;
                if (HRESULT hr = c.i4(0, &count); FAILED(hr)) return hr;
                c.setResult(Variant(file_.ReadBytes(count)));
                return S_OK;
            }), 1, 1)
            .method("WriteBytes", 8, Member([this](com::DispCall& c) {
                std::vector<std::uint8_t> bytes;
                if (HRESULT hr = c.arg(0).toBytes(&bytes); FAILED(hr)) return hr;
                file_.WriteBytes(bytes);
                return S_OK;
            }), 1, 1)
            .method("Flush", 9, Member([this](com::DispCall&) { file_.Flush(); return S_OK; }), 0, 0)
            .method("SeekAbsolute", 10, Member([this](com::DispCall& c) {
                // Argument 0 is the high half of the position and argument 1 the low half, so
                // offset 1 is passed as (0, 1).
                std::int32_t high = 0, low = 0;
                if (HRESULT hr = c.i4(0, &high); FAILED(hr)) return hr;
                if (HRESULT hr = c.i4(1, &low); FAILED(hr)) return hr;
                file_.SeekAbsolute(high, low);
                return S_OK;
            }), 2, 2)
            .method("SeekRelative", 11, Member([this](com::DispCall& c) {
                std::int32_t offset = 0;
                if (HRESULT hr = c.i4(0, &offset); FAILED(hr)) return hr;
                file_.SeekRelative(offset);
                return S_OK;
            }), 1, 1)
            .method("ZeroOutFile", 12, Member([this](com::DispCall& c) {
                std::string name;
                std::int32_t access = 0, share = 0;
                bool deep = false;
                if (HRESULT hr = ReadOpenArgs(c, &name, &access, &share); FAILED(hr)) return hr;
                // The fourth argument is optional; without it deep stays false and the file gets a
                // single pass of zeros.
                if (c.has(3)) {
                    if (HRESULT hr = c.boolean(3, &deep); FAILED(hr)) return hr;
                }
                // The depth is read afresh on each call, so a changed setting applies to the next
                // wipe without a new object. It is passed for a plain wipe too, where its text
                // must still be a number.
                file_.ZeroOutFile(name, static_cast<std::uint32_t>(access), static_cast<std::uint32_t>(share), deep,
                                  filer::ReadDepthSetting());
                return S_OK;
            }), 3, 4);
    }

private:
    // Turns the file object's errors into errors raised to the caller.
    static com::DispHandler Member(com::DispHandler body) {
        // A failed HRESULT returned by the body passes through as it is; only the two exception
        // types caught here become raised errors with a source and a description.
        return [body = std::move(body)](com::DispCall& c) -> HRESULT {
            try {
                return body(c);
            } catch (const filer::FilerError& e) {
                return c.raise(ErrorCode(e.number()), filer::kErrorSource, e.what());
            } catch (const std::invalid_argument& e) {
                return c.raise(kSubscriptOutOfRange, filer::kErrorSource, "Subscript out of range");
            }
        };
    }

    static HRESULT ReadOpenArgs(com::DispCall& c, std::string* name, std::int32_t* access, std::int32_t* share) {
        if (HRESULT hr = c.str(0, name); FAILED(hr)) return hr;
        // Access masks come as signed numbers (&HC0000000 is negative) or as
        // wider unsigned ones.
        std::int64_t wide = 0;
        // Reading 64 bits first lets both spellings through: -1073741824 and 3221225472 each
        // narrow to 0xC0000000 below.
        if (HRESULT hr = c.arg(1).toI8(&wide); FAILED(hr)) return hr;
        *access = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
        return c.i4(2, share);
    }

    filer::FileObject file_;
};

const com::ClassInfo kClasses[] = {
    {CLSID_cFiler, "Filer.cFiler", nullptr, "Filer cFiler", &com::CreateAs<cFiler>},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
