/*
 * Tests the COM layer from the bottom up: GUID text, Variant conversion, then registration,
 * late-bound calls, events and module lifetime against a real server module, and finally damaged
 * modules and bad registrations. The regsvr tool runs as a child process and writes the registry;
 * this process then finds the class there and loads the module into itself. The environment
 * variables REGSVR and COM_TEST_MODULE must therefore name the tool and the module before the
 * tests start.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/com/com.h"
#include "platform/com/modulecheck.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/testsupport.h"

namespace {

// Has to match the class that the test module registers, since lookups in the registry go by this
// value.
constexpr CLSID CLSID_TestCounter = GuidLiteral("{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F10}");
constexpr IID DIID_TestCounterEvents = GuidLiteral("{1B0E7C54-6A3D-4F8E-9C21-7D5A4B3E2F10}");

int RunRegsvr(const std::string& args) {
    std::string cmd = std::string(std::getenv("REGSVR")) + " " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // -1 stands for a tool that did not exit normally, which no expected exit code in these tests
    // equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Module() { return std::getenv("COM_TEST_MODULE"); }

TEST(Guid, ParsesAndFormatsTheBracedForm) {
    CLSID g;
    ASSERT_EQ(S_OK, CLSIDFromString("{1b0e7c52-6a3d-4f8e-9c21-7d5a4b3e2f10}", &g));
    EXPECT_EQ(CLSID_TestCounter, g);
    EXPECT_EQ("{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F10}", GuidToString(g));
    // 38 characters for the braced form plus the terminator. The returned count includes the
    // terminator, and a buffer one byte shorter gets 0.
    char buf[39];
    EXPECT_EQ(39, StringFromGUID2(g, buf, 39));
    EXPECT_STREQ("{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F10}", buf);
    EXPECT_EQ(0, StringFromGUID2(g, buf, 38));
    // One fault each: empty, no braces, a digit short, a wrong separator, and a letter that is no
    // hex digit.
    for (const char* bad : {"", "1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F10", "{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F1}",
                            "{1B0E7C52+6A3D-4F8E-9C21-7D5A4B3E2F10}", "{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F1G}"})
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(bad, &g)) << bad;
}

TEST(VariantConversion, FollowsTheAutomationRules) {
    struct Case {
        Variant v;
        HRESULT hr;
        std::int32_t i4;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. True is -1. "&HFFFF" is
    // read as a signed 16-bit value and gives -1, while "&HFF" stays 255. An empty Variant counts
    // as 0 but Null is a mismatch, and "1e10" is a valid number too large for 32 bits, hence
    // overflow instead of mismatch.
    const Case cases[] = {
        {Variant("42"), S_OK, 42},        {Variant(" -7 "), S_OK, -7},   {Variant(2.5), S_OK, 2},
        {Variant(3.5), S_OK, 4},          {Variant(-2.5), S_OK, -2},     {Variant(true), S_OK, -1},
        {Variant("&HFF"), S_OK, 255},     {Variant("&HFFFF"), S_OK, -1}, {Variant(), S_OK, 0},
        {Variant("abc"), DISP_E_TYPEMISMATCH, 0}, {Variant("1e10"), DISP_E_OVERFLOW, 0},
        {Variant::Null(), DISP_E_TYPEMISMATCH, 0}, {Variant("inf"), DISP_E_TYPEMISMATCH, 0},
    };
    for (const auto& c : cases) {
        std::int32_t got = 0;
        EXPECT_EQ(c.hr, c.v.toI4(&got)) << c.v.asString("?");
        if (c.hr == S_OK) {
            EXPECT_EQ(c.i4, got) << c.v.asString("?");
        }
    }
    bool b = false;
    EXPECT_EQ(S_OK, Variant("true").toBool(&b));
    EXPECT_TRUE(b);
    EXPECT_EQ(S_OK, Variant("FALSE").toBool(&b));
    EXPECT_FALSE(b);
    EXPECT_EQ(S_OK, Variant("0").toBool(&b));
    EXPECT_FALSE(b);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Variant("maybe").toBool(&b));
    EXPECT_EQ("True", Variant(true).asString());
    EXPECT_EQ("0.1", Variant(0.1).asString());
    EXPECT_EQ("2.5", Variant(2.5f).asString());
    EXPECT_EQ("1E+16", Variant(1e16).asString());
    // Dates count days from 30 December 1899, so 36525 is the last day of 1999.
    EXPECT_EQ("12/31/1999", Variant::Date(36525).asString());
    EXPECT_TRUE(Variant::Missing().isMissing());

    Variant target(1);
    // The reference points at target, so target must outlive it. Setting it replaces the type as
    // well as the value: the integer becomes a string.
    Variant ref = Variant::ByRef(&target);
    EXPECT_EQ(VT_BYREF | VT_I4, ref.vt());
    ref.set(Variant("written"));
    EXPECT_EQ("written", target.asString());
}

// Registers the module before each test and removes it afterwards, so no test relies on another's
// registration. TearDown ignores the exit code, because a test may already have unregistered the
// module itself.
class ComServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, RunRegsvr(Module())); }
    void TearDown() override { RunRegsvr("-u " + Module()); }
};

TEST_F(ComServer, RegistrationWritesTheClassKeys) {
    std::string path;
    ASSERT_EQ(S_OK, com::RegisteredModulePath(CLSID_TestCounter, &path));
    // Registration stores the resolved path, so the expected path needs its symbolic links
    // resolved as well.
    EXPECT_EQ(std::filesystem::canonical(Module()).string(), path);
    CLSID byProg, byVi;
    ASSERT_EQ(S_OK, CLSIDFromProgID("ComTest.TestCounter.1", &byProg));
    // The name without a version, in lower case, must find the same class; the way back from the
    // CLSID gives the versioned name.
    ASSERT_EQ(S_OK, CLSIDFromProgID("comtest.testcounter", &byVi));
    EXPECT_EQ(CLSID_TestCounter, byProg);
    EXPECT_EQ(CLSID_TestCounter, byVi);
    std::string prog;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_TestCounter, &prog));
    EXPECT_EQ("ComTest.TestCounter.1", prog);

    ASSERT_EQ(0, RunRegsvr("-u " + Module()));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, com::RegisteredModulePath(CLSID_TestCounter, &path));
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID("ComTest.TestCounter.1", &byProg));
    ComPtr<IDispatch> obj;
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()));
}

TEST_F(ComServer, LateBoundCallsByNameAndById) {
    ComPtr<IDispatch> obj;
    ASSERT_EQ(S_OK, com::CreateObject("ComTest.TestCounter.1", &obj));
    ASSERT_TRUE(obj);

    Variant r;
    // Names match without regard to case, and the string "2" is converted to a number before the
    // addition.
    ASSERT_EQ(S_OK, com::CallMethod(obj.get(), "add", {Variant(40), Variant("2")}, &r));
    EXPECT_EQ(42, r.asI4());

    DISPID id;
    ASSERT_EQ(S_OK, obj->GetIDsOfNames("ADD", &id));
    EXPECT_EQ(1, id);
    std::vector<Variant> args{Variant(1), Variant(2)};
    ASSERT_EQ(S_OK, obj->Invoke(id, DISPATCH_METHOD, args, &r, nullptr));
    EXPECT_EQ(3, r.asI4());

    Variant a("left"), b(7);
    // The arguments refer to a and b, so the method can write its results back into the caller's
    // variables.
    std::vector<Variant> refs{Variant::ByRef(&a), Variant::ByRef(&b)};
    ASSERT_EQ(S_OK, com::CallMethodRef(obj.get(), "Swap", refs));
    EXPECT_EQ(7, a.asI4());
    EXPECT_EQ("left", b.asString());

    ASSERT_EQ(S_OK, com::PutProperty(obj.get(), "Name", Variant("renamed")));
    ASSERT_EQ(S_OK, com::GetProperty(obj.get(), "Name", &r));
    EXPECT_EQ("renamed", r.asString());

    EXPECT_EQ(DISP_E_UNKNOWNNAME, obj->GetIDsOfNames("NoSuchMember", &id));
    EXPECT_EQ(DISP_E_UNKNOWNNAME, com::CallMethod(obj.get(), "NoSuchMember"));
    std::vector<Variant> none;
    // An unknown id has its own error code, distinct from the one for an unknown name above.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, obj->Invoke(999, DISPATCH_METHOD, none, &r, nullptr));
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, com::CallMethod(obj.get(), "Add", {Variant(1)}, &r));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, com::CallMethod(obj.get(), "Add", {Variant("x"), Variant(1)}, &r));

    EXCEPINFO ex;
    EXPECT_EQ(DISP_E_EXCEPTION, com::CallMethod(obj.get(), "Fail", {}, nullptr, &ex));
    // The sum is 0x8004714A, too large for a signed 32-bit value, so it is cast to compare with
    // the HRESULT.
    EXPECT_EQ(static_cast<HRESULT>(0x80040000u + 29002u), ex.scode);
    EXPECT_EQ("TestCounter.Windows", ex.source);
}

// An event sink that records what it hears and can cancel.
class Sink final : public com::DispatchObject {
public:
    explicit Sink(bool cancel) : DispatchObject(DIID_TestCounterEvents) {
        table().method("Pinged", 1, [this, cancel](com::DispCall& c) {
            heard.push_back(c.arg(0).asI4());
            // Read before this sink may set the flag, so it shows what earlier sinks left there.
            sawCancel = c.arg(1).asBool();
            if (cancel) c.setArg(1, Variant(true));
            return S_OK;
        });
    }
    std::vector<int> heard;
    bool sawCancel = false;
};

TEST_F(ComServer, EventsReachEverySinkInOrder) {
    ComPtr<IDispatch> obj;
    ASSERT_EQ(S_OK, com::CreateObject("ComTest.TestCounter", &obj));
    // The cancelling sink is advised first on purpose: the second can see the flag only if events
    // arrive in the order of connection and share one argument.
    auto first = com::MakeObject<Sink>(true);
    auto second = com::MakeObject<Sink>(false);
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(S_OK, com::Advise(obj.get(), DIID_TestCounterEvents, first.get(), &c1));
    ASSERT_EQ(S_OK, com::Advise(obj.get(), DIID_TestCounterEvents, second.get(), &c2));
    EXPECT_NE(c1, c2);

    Variant r;
    ASSERT_EQ(S_OK, com::CallMethod(obj.get(), "Ping", {Variant(5)}, &r));
    EXPECT_TRUE(r.asBool());  // the first sink cancelled
    EXPECT_EQ(std::vector<int>{5}, first->heard);
    EXPECT_EQ(std::vector<int>{5}, second->heard);
    EXPECT_TRUE(second->sawCancel);  // and the second saw it

    ASSERT_EQ(S_OK, com::Unadvise(obj.get(), DIID_TestCounterEvents, c1));
    // A cookie is good for one disconnection; using it again reports that there is no such
    // connection.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, com::Unadvise(obj.get(), DIID_TestCounterEvents, c1));
    ASSERT_EQ(S_OK, com::CallMethod(obj.get(), "Ping", {Variant(6)}, &r));
    // With the cancelling sink gone, nothing sets the flag, and the result is false again.
    EXPECT_FALSE(r.asBool());
    EXPECT_EQ((std::vector<int>{5, 6}), second->heard);
    EXPECT_EQ(std::vector<int>{5}, first->heard);
    // The object offers no connection point for this interface id, so even a valid sink is
    // refused.
    EXPECT_EQ(CONNECT_E_NOCONNECTION,
              com::Advise(obj.get(), GuidLiteral("{00000000-0000-0000-0000-00000000AAAA}"), second.get(), &c1));
}

TEST_F(ComServer, ModuleUnloadsOnlyWhenIdle) {
    std::string path;
    ASSERT_EQ(S_OK, com::RegisteredModulePath(CLSID_TestCounter, &path));
    ComPtr<IDispatch> obj;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()));
    EXPECT_TRUE(com::ModuleHeld(path));
    CoFreeUnusedLibraries();  // the object is alive: nothing goes
    EXPECT_TRUE(com::ModuleHeld(path));
    Variant r;
    // A call after the clean-up shows that the module's code is still loaded and usable.
    ASSERT_EQ(S_OK, com::CallMethod(obj.get(), "Add", {Variant(1), Variant(1)}, &r));
    // The last reference must go before the next clean-up, or the module would count as busy and
    // stay loaded.
    obj = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_FALSE(com::ModuleHeld(path));
    ASSERT_EQ(S_OK, com::CreateObject("ComTest.TestCounter.1", &obj));  // loads again
    EXPECT_TRUE(com::ModuleHeld(path));
}

TEST_F(ComServer, PreparingAServerLoadsItsModuleAndRunsItsPreparation) {
    std::string path;
    ASSERT_EQ(S_OK, com::RegisteredModulePath(CLSID_TestCounter, &path));
    // Drops a module left loaded by an earlier test, so that the load seen below is the work of
    // PrepareServer.
    CoFreeUnusedLibraries();
    ASSERT_FALSE(com::ModuleHeld(path));
    // Cleared first so that "yes" can come only from this preparation. The module runs inside this
    // process, so a variable it sets is visible here.
    unsetenv("COM_TEST_PREPARED");
    EXPECT_EQ(S_OK, com::PrepareServer(CLSID_TestCounter));
    EXPECT_TRUE(com::ModuleHeld(path));
    EXPECT_STREQ(std::getenv("COM_TEST_PREPARED"), "yes");
    // The first object comes from the module already there.
    ComPtr<IDispatch> obj;
    EXPECT_EQ(S_OK, com::CreateObject("ComTest.TestCounter", &obj));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, com::PrepareServer(GuidLiteral("{0F0F0F0F-1111-2222-3333-777788889999}")));
}

TEST(ComClient, MissingModuleOrBadRegistrationIsAnError) {
    constexpr CLSID ghost = GuidLiteral("{0F0F0F0F-1111-2222-3333-444455556666}");
    HKEY k;
    // Writes the registration by hand, since regsvr would have to load the module, and this one
    // does not exist.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{0F0F0F0F-1111-2222-3333-444455556666}\\InprocServer32",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    std::string gone = (testsupport::ProcessRoot() / "gone.so").string();
    // The empty name is the key's default value, and the size includes the terminating zero.
    RegSetValueExA(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(gone.c_str()), static_cast<DWORD>(gone.size() + 1));
    RegCloseKey(k);
    ComPtr<IDispatch> obj;
    EXPECT_EQ(CO_E_DLLNOTFOUND, CoCreateInstance(ghost, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()));

    // A file that is not a module at all.
    testsupport::WriteFile(gone, "not an ELF file");
    EXPECT_EQ(CO_E_DLLNOTFOUND, CoCreateInstance(ghost, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()));
    // A ProgID without a registration fails while the name is looked up, before any module is
    // involved.
    EXPECT_EQ(CO_E_CLASSSTRING, com::CreateObject("Nobody.Here", &obj));
}

// Exit code 1 means the module could not be handled, 2 that no module was given.
TEST(Regsvr, FailsClearlyOnBadInput) {
    EXPECT_EQ(1, RunRegsvr("/nonexistent/module.so"));
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "junk.so", "junk");
    EXPECT_EQ(1, RunRegsvr((dir / "junk.so").string()));
    EXPECT_EQ(2, RunRegsvr(""));
}

TEST(Regsvr, UnregisterOnAnUnreadableRegistryFails) {
    const char* was = std::getenv("TABRELLE_REGISTRY");
    // Copied because the setenv below may invalidate the pointer from getenv; afterwards the
    // pointer serves just to tell whether the variable was set.
    std::string saved = was ? was : "";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "reg.db", "not a database at all " + std::string(8192, 'x'));
    setenv("TABRELLE_REGISTRY", (dir / "reg.db").c_str(), 1);
    // The child process inherits the changed variable. The old value is put back before the check,
    // so later tests see their own registry even when this one fails.
    int rc = RunRegsvr("-u " + Module());
    if (was) setenv("TABRELLE_REGISTRY", saved.c_str(), 1);
    else unsetenv("TABRELLE_REGISTRY");
    EXPECT_EQ(1, rc);
}

// A module file cut short (an interrupted copy) is refused before loading:
// loading it would be a bus error in whoever tried.
TEST(ComClient, CutShortModuleIsRefusedBeforeLoading) {
    std::string whole = testsupport::ReadFile(Module());
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    // Where the loadable part of the file ends (debug data may follow it).
    Elf64_Ehdr eh;
    // Copied out instead of cast, because the bytes of a string need not be aligned for the
    // structure.
    std::memcpy(&eh, whole.data(), sizeof eh);
    std::size_t loadEnd = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, whole.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        // The segment that ends last decides: one at offset 4096 with 1000 bytes in the file needs
        // the file to reach 5096.
        if (ph.p_type == PT_LOAD) loadEnd = std::max<std::size_t>(loadEnd, ph.p_offset + ph.p_filesz);
    }
    ASSERT_GT(loadEnd, 8192u);
    testsupport::TempDir dir;
    // 40 bytes end inside the 64-byte ELF header, 200 end shortly after it, half cuts into the
    // loadable data, and loadEnd - 1 lacks a single needed byte.
    for (std::size_t keep : {std::size_t{40}, std::size_t{200}, loadEnd / 2, loadEnd - 1}) {
        SCOPED_TRACE(keep);
        std::string cut = (dir / ("cut" + std::to_string(keep) + ".so")).string();
        ASSERT_TRUE(testsupport::WriteFile(cut, whole.substr(0, keep)));
        EXPECT_EQ(com::ModuleFile::Damaged, com::CheckModuleFile(cut));

        // regsvr says so and fails (in its own process: a crash shows as a signal).
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + cut + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(nullptr, p);
        std::string said;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) said.append(buf, n);
        // pclose yields a wait status, not an exit code, so it is taken apart with the same macros
        // as in RunRegsvr.
        int status = pclose(p);
        ASSERT_TRUE(WIFEXITED(status)) << "regsvr died";
        EXPECT_EQ(1, WEXITSTATUS(status));
        EXPECT_NE(std::string::npos, said.find("is damaged and cannot be loaded")) << said;

        // An object of a class registered to it is not available.
        HKEY k;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F10}\\InprocServer32",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
        RegSetValueExA(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(cut.c_str()),
                       static_cast<DWORD>(cut.size() + 1));
        RegCloseKey(k);
        ComPtr<IDispatch> obj;
        // A damaged module gives a different code from a missing one, which gives
        // CO_E_DLLNOTFOUND.
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()));
        // Removes the handwritten key, as this test has no fixture to unregister the class.
        SHDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{1B0E7C52-6A3D-4F8E-9C21-7D5A4B3E2F10}");
    }
    // The counter-check: the uncut module passes, so the refusals above come from the cutting. A
    // missing file counts as unreadable, not damaged.
    EXPECT_EQ(com::ModuleFile::Intact, com::CheckModuleFile(Module()));
    EXPECT_EQ(com::ModuleFile::Unreadable, com::CheckModuleFile((dir / "missing.so").string()));
}

}  // namespace
