// A small server for the COM layer's tests: a counter object with a method,
// a by-reference method, a property, an event and an error.
#include <cstdlib>

#include "platform/com/com.h"

namespace {

constexpr CLSID CLSID_TestCounter = GuidLiteral("{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F10}");
constexpr IID IID_ITestCounter = GuidLiteral("{1B0E7C53-6A3D-4F8E-9C21-7D5A4B3E2F10}");
constexpr IID DIID_TestCounterEvents = GuidLiteral("{1B0E7C54-6A3D-4F8E-9C21-7D5A4B3E2F10}");

// Handlers go into the base's table; the ones capturing this stay valid because the table is part
// of the same object and dies with it.
class TestCounter final : public com::DispatchObject {
public:
    TestCounter() : DispatchObject(IID_ITestCounter), events_(addEvents(DIID_TestCounterEvents)) {
        table()
            .method("Add", 1, [](com::DispCall& c) {
                std::int32_t a, b;
                if (HRESULT hr = c.i4(0, &a); FAILED(hr)) return hr;
                if (HRESULT hr = c.i4(1, &b); FAILED(hr)) return hr;
                c.setResult(a + b);
                return S_OK;
            }, 2, 2)
            .method("Swap", 2, [](com::DispCall& c) {
                // Both arguments are read before either is written; otherwise the second write
                // would put back the value just stored.
                Variant a = c.arg(0), b = c.arg(1);
                c.setArg(0, b);
                c.setArg(1, a);
                return S_OK;
            }, 2, 2)
            .get("Name", 3, [this](com::DispCall& c) {
                c.setResult(name_);
                return S_OK;
            })
            .put("Name", 3, [this](com::DispCall& c) { return c.value().toString(&name_); })
            .method("Ping", 4, [this](com::DispCall& c) {
                // Fires Pinged(n, Cancel) and answers whether a sink cancelled.
                Variant cancel(false);
                // The sink writes through the reference into the local cancel, which must outlive
                // the call. With no sink it keeps false, and Ping answers false.
                events_.Fire(1, {c.arg(0), Variant::ByRef(&cancel)});
                c.setResult(cancel.asBool());
                return S_OK;
            }, 1, 1)
            .method("Fail", 5, [](com::DispCall& c) {
                // The sum is 0x8004714A, as 29002 is 0x714A. It is formed as unsigned because it
                // does not fit a 32-bit int, and its top bit makes it a failure code.
                return c.raise(static_cast<HRESULT>(0x80040000u + 29000u + 2u), "TestCounter.Windows",
                               "The system cannot find the file specified.");
            });
    }

private:
    std::string name_ = "counter";
    com::ConnectionPoint& events_;
};

// Must be an array, not a pointer, as the macro takes its length with sizeof. isControl is left at
// false, so ServerRegister writes no Control key.
const com::ClassInfo kClasses[] = {
    {CLSID_TestCounter, "ComTest.TestCounter.1", "ComTest.TestCounter", "COM layer test counter",
     &com::CreateAs<TestCounter>},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)

// Tells the test it ran, through the process's environment.
extern "C" __attribute__((visibility("default"))) HRESULT DllPrepare() {
    setenv("COM_TEST_PREPARED", "yes", 1);
    return S_OK;
}
