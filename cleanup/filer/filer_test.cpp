/*
 * These tests check the file object at two levels: some call FileObject directly, while the
 * fixture creates Filer.cFiler through COM and looks at the errors a caller would receive. The
 * overwrite tests set the Depth value in the registry, run ZeroOutFile on a temporary file and
 * compare its bytes afterwards. An inotify watch counts the opens and closes, which shows the
 * number of passes that the final bytes alone cannot. The write failure tests run in a forked
 * child under a file size limit, and its exit code carries the verdict back.
 */
#include "cleanup/filer/filer.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/com/com.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/testsupport.h"
#include "shared/errorbox_testing.h"

namespace {

// Read and write access as a signed 32-bit number, -1073741824, which is the negative form that
// the module's argument reader has to accept.
constexpr std::int32_t kReadWrite = static_cast<std::int32_t>(0xC0000000u);
constexpr HRESULT Err(int number) { return static_cast<HRESULT>(0x800A0000u + static_cast<std::uint32_t>(number)); }

// A deep count is rounded up to an even number and capped at 50, so 7 gives 8, 1 gives 2 and 51
// gives 50, while zero or less gives one pass. A plain wipe makes one pass whatever the number.
TEST(FilerPasses, DepthRulesAndPassBytes) {
    struct Case {
        const char* depth;
        int deep, plain;
    };
    const Case cases[] = {
        {"10", 10, 1}, {"7", 8, 1}, {"1", 2, 1}, {"50", 50, 1}, {"51", 50, 1}, {"1000", 50, 1},
        {" 4 ", 4, 1}, {"0", 1, 1}, {"-3", 1, 1},  // a deep wipe still makes one pass
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.deep, filer::FileObject::PassCount(c.depth, true)) << c.depth;
        EXPECT_EQ(c.plain, filer::FileObject::PassCount(c.depth, false)) << c.depth;
    }
    // The text is parsed even when deep is false, so a bad setting fails a plain wipe as well.
    EXPECT_THROW(filer::FileObject::PassCount("abc", false), std::invalid_argument);

    // Counting down from 10: 00 FF 00 FF ... ending with FF; a plain pass is 00.
    std::string deep;
    // Odd counters give FF and even ones 00. As the count runs down to 1, the last deep pass is FF
    // whatever the depth.
    for (int counter = 10; counter >= 1; --counter) deep += filer::FileObject::PassByte(counter, true) ? 'F' : '0';
    EXPECT_EQ("0F0F0F0F0F", deep);
    EXPECT_EQ(0x00, filer::FileObject::PassByte(1, false));
}

// A null value deletes Depth, which lets a test reach the default used for a missing setting.
void SetDepth(const char* value) {
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Corvalen\\Filer\\Settings", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    if (value)
        RegSetValueExA(k, "Depth", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    else
        RegDeleteValueA(k, "Depth");
    RegCloseKey(k);
}

// What happened to a file: opens, writes (the system merges back-to-back
// write events) and closes after writing.
struct FileEvents {
    int opens = 0, modifies = 0, closeWrites = 0;
};

// Counts what happens to one file from construction on. Create it after the test has written the
// file and drain it before reading the file back, or the test's own opens are counted too.
class Watch {
public:
    explicit Watch(const std::filesystem::path& file) {
        // Non-blocking, so that the read in Drain fails once the queue is empty and ends the loop
        // instead of waiting for another event.
        fd_ = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~Watch() { close(fd_); }
    FileEvents Drain() {
        FileEvents e;
        // The buffer is read through inotify_event pointers, so it needs that type's alignment.
        alignas(inotify_event) char buf[65536];
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                e.opens += (ev->mask & IN_OPEN) != 0;
                e.modifies += (ev->mask & IN_MODIFY) != 0;
                e.closeWrites += (ev->mask & IN_CLOSE_WRITE) != 0;
                // Records vary in length: a fixed header followed by len bytes of name. Stepping
                // by the header alone would lose the place whenever a name is present.
                p += sizeof(inotify_event) + ev->len;
            }
        }
        return e;
    }

private:
    int fd_;
};

// Loads the module named by the FILER_MODULE environment variable and creates the object by its
// program name. Members are destroyed in reverse order, so obj_ is released while reg_ still
// exists; keep reg_ declared first.
class FilerObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(reg_.ok());
        ASSERT_EQ(S_OK, com::CreateObject("Filer.cFiler", &obj_));
        // Each test starts with no Depth value, so a deep wipe makes ten passes unless the test
        // sets another depth.
        SetDepth(nullptr);
    }
    // Runs ZeroOutFile; returns the error raised (S_OK when none).
    HRESULT Zero(const std::filesystem::path& file, bool deep, EXCEPINFO* ex = nullptr) {
        EXCEPINFO local;
        HRESULT hr = com::CallMethod(obj_.get(), "ZeroOutFile",
                                     {Variant(file.string()), Variant(kReadWrite), Variant(3), Variant(deep)}, nullptr,
                                     ex ? ex : &local);
        // DISP_E_EXCEPTION only says that an error was raised; its number is in the scode of
        // whichever EXCEPINFO was passed to the call.
        return hr == DISP_E_EXCEPTION ? (ex ? ex : &local)->scode : hr;
    }
    companiontesting::RegisteredModule reg_{std::getenv("FILER_MODULE")};
    ComPtr<IDispatch> obj_;
    testsupport::TempDir dir_;
};

// Each pass opens and closes the file once, so both counts must equal the pass count. The last
// byte tells the kinds apart: a deep wipe ends at counter 1 with FF, even when depth 0 leaves one
// pass, and a plain wipe leaves 00. Zero passes stands for a refused wipe, with the q bytes still
// there.
TEST_F(FilerObject, OverwritesInPlaceWithTheRightPasses) {
    struct Case {
        const char* depth;  // null: absent
        bool deep;
        int passes;
        char lastByte;
    };
    const Case cases[] = {
        {nullptr, true, 10, '\xFF'}, {"7", true, 8, '\xFF'}, {"1000", true, 50, '\xFF'},
        {"0", true, 1, '\xFF'},      {"-3", true, 1, '\xFF'}, {"7", false, 1, '\0'}, {"abc", false, 0, 'q'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth ? c.depth : "(absent)");
        SetDepth(c.depth);
        const auto file = dir_ / "victim.dat";
        ASSERT_TRUE(testsupport::WriteFile(file, std::string(1500, 'q')));
        Watch watch(file);
        EXCEPINFO ex;
        const HRESULT hr = Zero(file, c.deep, &ex);
        const FileEvents e = watch.Drain();
        EXPECT_EQ(std::string(1500, c.lastByte), testsupport::ReadFile(file));
        if (c.passes == 0) {
            EXPECT_EQ(Err(filer::W32F_Problem_Zero_Out_File), hr);
            EXPECT_EQ("Error Wiping File, Debug Code = 100.", ex.description);
            EXPECT_EQ("Win32File Object", ex.source);
            // The bad depth is found before the file is opened at all, which is why the contents
            // survive.
            EXPECT_EQ(0, e.opens);
            continue;
        }
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(c.passes, e.opens);
        EXPECT_EQ(c.passes, e.closeWrites);
        // A lower bound only, since one pass may write in several pieces. The open and close
        // between passes keep their write events from merging, so there is at least one for each
        // pass.
        EXPECT_GE(e.modifies, c.passes);
    }
}

// Files longer than one write, and not a whole number of blocks: every byte
// overwritten, the length kept.
TEST_F(FilerObject, LongFilesAreOverwrittenWholeAndKeepTheirLength) {
    SetDepth("2");
    // The second size is 2621440 + 3072 + 700 = 2625212 bytes, which is no multiple of 512, so the
    // last piece of each pass is a partial block.
    for (std::size_t size : {std::size_t{1} << 20, (std::size_t{5} << 19) + 3 * 1024 + 700}) {
        SCOPED_TRACE(size);
        const auto file = dir_ / "long.dat";
        std::string data(size, 'q');
        data[size / 2] = 'm';
        ASSERT_TRUE(testsupport::WriteFile(file, data));
        ASSERT_EQ(S_OK, Zero(file, true));
        const std::string after = testsupport::ReadFile(file);
        ASSERT_EQ(size, after.size());
        // With depth 2 the passes are 00 then FF, so any byte that is not FF was missed by the
        // last pass.
        EXPECT_EQ(std::string::npos, after.find_first_not_of('\xFF'));
        ASSERT_EQ(S_OK, Zero(file, false));
        EXPECT_EQ(std::string(size, '\0'), testsupport::ReadFile(file));
    }
}

// An empty file still goes through all ten passes, each with nothing to write. A missing file is
// created by the open and left behind with length 0, so the wipe is not an error there.
TEST_F(FilerObject, EmptyAndMissingFilesStayEmpty) {
    const auto empty = dir_ / "empty.dat";
    ASSERT_TRUE(testsupport::WriteFile(empty, ""));
    Watch watch(empty);
    EXPECT_EQ(S_OK, Zero(empty, true));
    const FileEvents e = watch.Drain();
    EXPECT_EQ(10, e.opens);
    EXPECT_EQ(0, e.modifies);
    EXPECT_EQ("", testsupport::ReadFile(empty));

    EXPECT_EQ(S_OK, Zero(dir_ / "new.dat", false));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "new.dat"));
    EXPECT_EQ(0u, std::filesystem::file_size(dir_ / "new.dat"));
}

TEST_F(FilerObject, RefusesSymbolicLinksAndLockedFiles) {
    const auto target = dir_ / "precious.txt";
    ASSERT_TRUE(testsupport::WriteFile(target, "keep me"));
    std::filesystem::create_symlink(target, dir_ / "link.dat");
    EXCEPINFO ex;
    EXPECT_EQ(Err(filer::W32F_Problem_Zero_Out_File), Zero(dir_ / "link.dat", false, &ex));
    // A result of 0 means the description starts with this text. The system's own message follows,
    // and the test leaves its wording open.
    EXPECT_EQ(0u, ex.description.find("Error Wiping File, Debug Code = 300.\r\nError 1921\r\n")) << ex.description;
    EXPECT_EQ("keep me", testsupport::ReadFile(target));
    // The comma expression makes the call and then yields the scode it filled in. Opened directly,
    // the link gives the open error's own number, while the wipe above reports the same refusal
    // under the wipe's number.
    EXPECT_EQ(Err(filer::W32F_PROBLEM_OPENING_FILE),
              (com::CallMethod(obj_.get(), "OpenFile", {Variant((dir_ / "link.dat").string()), Variant(kReadWrite), Variant(3)},
                               nullptr, &ex), ex.scode));

    // Another holder that shares nothing keeps the overwrite out.
    const int held = open(target.c_str(), O_RDWR);
    // A flock lock belongs to one open file description, so the object's separate open conflicts
    // with it even though both are in this process.
    ASSERT_EQ(0, flock(held, LOCK_EX));
    EXPECT_EQ(Err(filer::W32F_Problem_Zero_Out_File), Zero(target, false, &ex));
    EXPECT_EQ(0u, ex.description.find("Error Wiping File, Debug Code = 300.\r\nError 32\r\nThe process cannot access"))
        << ex.description;
    close(held);
    EXPECT_EQ("keep me", testsupport::ReadFile(target));
    // The failed call left the object closed and usable.
    EXPECT_EQ(S_OK, Zero(target, false));
    EXPECT_EQ(std::string(7, '\0'), testsupport::ReadFile(target));
}

// Follows one object from closed to open and back. While it is closed, IsOpen still answers but
// the other properties and CloseFile raise errors.
TEST_F(FilerObject, FileMembersAndTheirErrors) {
    Variant r;
    EXCEPINFO ex;
    ASSERT_EQ(S_OK, com::GetProperty(obj_.get(), "IsOpen", &r));
    EXPECT_FALSE(r.asBool());
    for (const char* prop : {"FileName", "FileHandle", "AutoFlush"}) {
        EXPECT_EQ(DISP_E_EXCEPTION, com::GetProperty(obj_.get(), prop, &r, {}, &ex)) << prop;
        EXPECT_EQ(Err(filer::W32F_FILE_ALREADY_CLOSED), ex.scode);
        EXPECT_EQ("There is no open file.", ex.description);
    }
    EXPECT_EQ(DISP_E_EXCEPTION, com::CallMethod(obj_.get(), "CloseFile", {}, nullptr, &ex));
    EXPECT_EQ(Err(filer::W32F_FILE_ALREADY_CLOSED), ex.scode);

    const auto a = dir_ / "a.bin";
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "OpenFile", {Variant(a.string()), Variant(kReadWrite), Variant(3)}));
    EXPECT_EQ(DISP_E_EXCEPTION,
              com::CallMethod(obj_.get(), "OpenFile", {Variant((dir_ / "b").string()), Variant(kReadWrite), Variant(3)},
                              nullptr, &ex));
    EXPECT_EQ(Err(filer::W32F_FILE_ALREADY_OPEN), ex.scode);
    EXPECT_EQ("The file '" + a.string() + "' is already open.", ex.description);
    ASSERT_EQ(S_OK, com::GetProperty(obj_.get(), "FileName", &r));
    EXPECT_EQ(a.string(), r.asString());

    ASSERT_EQ(S_OK, com::PutProperty(obj_.get(), "AutoFlush", Variant(true)));
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "WriteBytes", {Variant(std::vector<std::uint8_t>{1, 2, 3, 4, 5})}));
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "SeekAbsolute", {Variant(0), Variant(1)}));
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "ReadBytes", {Variant(6)}, &r));
    // Reading 6 bytes from offset 1 of a 5-byte file finds four, and the last two places stay 0.
    // The position is then 5, so moving back 2 lands on offset 3, which holds the value 4.
    EXPECT_EQ((std::vector<std::uint8_t>{2, 3, 4, 5, 0, 0}), r.bytes());  // past the end stays 0
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "SeekRelative", {Variant(-2)}));
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "ReadBytes", {Variant(1)}, &r));
    EXPECT_EQ(std::vector<std::uint8_t>{4}, r.bytes());
    // The position is 4 here, so moving by -100 would put it before the start of the file, which
    // the system refuses with code 87.
    EXPECT_EQ(DISP_E_EXCEPTION, com::CallMethod(obj_.get(), "SeekRelative", {Variant(-100)}, nullptr, &ex));
    EXPECT_EQ(Err(filer::W32F_Problem_seeking), ex.scode);
    EXPECT_EQ("Seek Error.\r\nError 87.\r\n87", ex.description);
    // A count of 0 is an error, not an empty array.
    EXPECT_EQ(DISP_E_EXCEPTION, com::CallMethod(obj_.get(), "ReadBytes", {Variant(0)}, nullptr, &ex));

    // A wipe refused because a file is open leaves that file open for its owner.
    EXPECT_EQ(Err(filer::W32F_Problem_Zero_Out_File), Zero(dir_ / "other.bin", true));
    ASSERT_EQ(S_OK, com::GetProperty(obj_.get(), "IsOpen", &r));
    EXPECT_TRUE(r.asBool());
    ASSERT_EQ(S_OK, com::GetProperty(obj_.get(), "FileName", &r));
    EXPECT_EQ(a.string(), r.asString());

    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "CloseFile"));
    ASSERT_EQ(S_OK, com::GetProperty(obj_.get(), "IsOpen", &r));
    EXPECT_FALSE(r.asBool());
    // The file still holds just the five bytes written, so neither the failed seek nor the refused
    // wipe changed it.
    EXPECT_EQ(std::string("\1\2\3\4\5"), testsupport::ReadFile(a));
}

// Runs body in a child process whose files may not grow past limit bytes;
// returns the child's exit code.
template <typename Body>
int WithFileSizeLimit(rlim_t limit, Body body) {
    // The limit is set in a child because it applies to a whole process, and a lowered hard limit
    // cannot normally be raised again; the test runner must not inherit it.
    const pid_t pid = fork();
    if (pid == 0) {
        // The default action of SIGXFSZ would kill the child. Ignored, the signal lets the write
        // fail with EFBIG, which is the error the code under test has to report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        // _exit skips the exit handlers and static destructors that the child copied from the test
        // runner.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, so a crash cannot pass for the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child exits with 0 for the expected error, 1 when no error was raised and 2 for a wrong one.
// The first part overwrites 5000 bytes under a limit of 2048, so the pass cannot finish.
TEST(FilerWrites, AFailedWriteIsAnErrorNeverASuccess) {
    testsupport::TempDir dir;
    const auto file = dir / "big.dat";
    ASSERT_TRUE(testsupport::WriteFile(file, std::string(5000, 'q')));
    const int overwrite = WithFileSizeLimit(2048, [&] {
        filer::FileObject f;
        try {
            f.ZeroOutFile(file.string(), filer::GENERIC_READ | filer::GENERIC_WRITE, 3, false, "10");
        } catch (const filer::FilerError& e) {
            const std::string want = "Error Wiping File, Debug Code = 330.\r\nError 223\r\n";
            return e.number() == filer::W32F_Problem_Zero_Out_File && std::string(e.what()).find(want) == 0 ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(0, overwrite);

    // Of the 200 bytes only the first 100 fit, so the first write comes back short and the next
    // one fails. WriteBytes must report that under its general error number and not count the
    // short write as done.
    const int write = WithFileSizeLimit(100, [&] {
        filer::FileObject f;
        f.OpenFile((dir / "small.dat").string(), filer::GENERIC_WRITE, 3);
        try {
            f.WriteBytes(std::vector<std::uint8_t>(200, 7));
        } catch (const filer::FilerError& e) {
            return e.number() == filer::W32F_UNKNOWN_ERROR ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(0, write);
}

}  // namespace
