/*
 * Checks a registry in the Windows style whose keys and values live in an SQLite file. The fixture
 * names a fresh path in TABRELLE_REGISTRY and closes the store, so the next call opens that file,
 * and child processes inherit the variable and reach the same one. The tests mostly work through
 * the Reg calls. Where those could not show what reached the disk, they close the store and reopen
 * it, open the file with SQLite directly, or fork. The multi-process tests need REGISTRY_WRITER to
 * name a helper program, and the two-store test also needs SECOND_STORE to name a loadable module.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/winreg.h"
#include "platform/testsupport/testsupport.h"

namespace {

// Each test works on its own database file.
class RegistryTest : public ::testing::Test {
protected:
    // The path is switched before the close, so a connection left from an earlier test cannot
    // serve this one and the next registry call opens the new file.
    void SetUp() override {
        path_ = (dir_ / "reg.db").string();
        setenv("TABRELLE_REGISTRY", path_.c_str(), 1);
        registry::CloseDatabase();
    }
    // Runs before the members are destroyed, so the connection is gone while dir_ still exists.
    void TearDown() override { registry::CloseDatabase(); }

    // Also opens a key that already exists, which some tests rely on, and creates the missing
    // parents along the path. The caller closes the handle. It uses EXPECT because ASSERT cannot
    // be used in a function that returns a value, so after a failure the test goes on with
    // whatever is in k.
    HKEY Create(const char* sub, HKEY root = HKEY_CURRENT_USER) {
        HKEY k = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
        return k;
    }
    // The size counts the terminating zero, as REG_SZ data does: "0123456789" is stored as 11
    // bytes. GetStr depends on that zero being there.
    static LONG SetStr(HKEY k, const char* name, const std::string& v) {
        return RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                              static_cast<DWORD>(v.size() + 1));
    }
    // Returns an empty string both for an empty value and for a failed read, so tests that expect
    // a failure must look at rcOut. The data is read up to its first zero, which suits values
    // written by SetStr, and anything over 512 bytes counts as a failed read.
    static std::string GetStr(HKEY k, const char* name, LONG* rcOut = nullptr) {
        char buf[512];
        DWORD cb = sizeof buf, type = 0;
        LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
        if (rcOut) *rcOut = rc;
        return rc == ERROR_SUCCESS ? std::string(buf) : std::string();
    }

    testsupport::TempDir dir_;
    std::string path_;
};

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    HKEY k = Create("Software\\Corvalen\\Tabrelle\\Setup");
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "HomePage", "about:blank"));
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "HOMEPAGE", "http://127.0.0.1/"));  // same value, overwritten
    RegCloseKey(k);

    HKEY k2;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "software\\CORVALEN\\tabrelle\\setup", 0, KEY_READ, &k2));
    EXPECT_EQ("http://127.0.0.1/", GetStr(k2, "homepage"));
    char name[64];
    DWORD cch = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(k2, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    // The first spelling stays although the second write, under another spelling, replaced the
    // data.
    EXPECT_STREQ("HomePage", name);
    // On return the count leaves out the terminating zero, so HomePage gives 8, not 9 and not the
    // 64 offered.
    EXPECT_EQ(8u, cch);
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(k2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr));
    // A count of one shows that the two spellings share one entry; the enumeration above looked
    // only at index 0.
    EXPECT_EQ(1u, values);

    // The key's own spelling is kept too.
    HKEY parent;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\corvalen", 0, KEY_READ, &parent));
    // The count is both input and output. It came back as 8, and "Tabrelle" needs 9 with its zero,
    // so the full capacity has to be set again.
    cch = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(parent, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Tabrelle", name);
    RegCloseKey(parent);
    RegCloseKey(k2);
}

TEST_F(RegistryTest, MissingKeysAndValuesAndBadHandles) {
    HKEY k;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &k));
    // Hives are separate trees.
    HKEY m = Create("Software\\OnlyInMachine", HKEY_LOCAL_MACHINE);
    RegCloseKey(m);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OnlyInMachine", 0, KEY_READ, &k));

    HKEY c = Create("Software\\Here");
    LONG rc;
    // The returned text is ignored here, because only the code tells a missing value from an empty
    // one.
    GetStr(c, "absent", &rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(c, "absent"));
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(c));
    // No handle is created between the two closes, so the old handle value cannot have been given
    // to another key, and the second close must report it as invalid.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(c));
    GetStr(c, "x", &rc);
    EXPECT_EQ(ERROR_INVALID_HANDLE, rc);

    // A key deleted under an open handle.
    HKEY open = Create("Software\\Doomed");
    ASSERT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Doomed"));
    EXPECT_EQ(ERROR_KEY_DELETED, SetStr(open, "v", "1"));
    // The handle outlives its key and still has to be closed.
    RegCloseKey(open);
}

TEST_F(RegistryTest, BufferTooSmallGivesNeededSize) {
    HKEY k = Create("Software\\Sizes");
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "v", "0123456789"));
    char small[4];
    DWORD cb = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(k, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &cb));
    // The failed read still reports the full size needed: ten characters and the zero make 11,
    // against the 4 bytes offered.
    EXPECT_EQ(11u, cb);
    DWORD type = 0;
    cb = 0;
    // A null data pointer asks for the size and type only, so this succeeds even with a count of
    // 0, where a real buffer that is too small gives ERROR_MORE_DATA.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "v", nullptr, &type, nullptr, &cb));
    EXPECT_EQ(11u, cb);
    EXPECT_EQ(REG_SZ, type);

    char name[3];
    DWORD cch = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "longer", "x"));
    // Index 1 is "longer", since "v" was written first. It needs 7 characters with its zero and
    // the buffer holds 3.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));

    // Types are kept: a DWORD and binary bytes with zeros inside.
    DWORD d = 0xDEADBEEF;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "d", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4));
    const BYTE bin[] = {0, 1, 0, 2};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "b", 0, REG_BINARY, bin, 4));
    DWORD got = 0;
    // Exactly the size of the value, which must be enough.
    cb = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "d", nullptr, &type, reinterpret_cast<BYTE*>(&got), &cb));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(0xDEADBEEFu, got);
    BYTE back[8];
    // The buffer is larger than the value, so a count of 4 afterwards is the stored length and not
    // the size passed in. Data cut at its first zero byte would come back with length 0.
    cb = sizeof back;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "b", nullptr, &type, back, &cb));
    EXPECT_EQ(4u, cb);
    EXPECT_EQ(0, memcmp(bin, back, 4));
    RegCloseKey(k);
}

TEST_F(RegistryTest, EnumerationRunsInInsertionOrderToNoMoreItems) {
    HKEY k = Create("Software\\Order");
    // Picked so that sorting would show: in byte order they would come back as 0, 10, 2, Alpha,
    // mid, zeta.
    const std::vector<std::string> names = {"zeta", "Alpha", "mid", "0", "10", "2"};
    for (const auto& n : names) ASSERT_EQ(ERROR_SUCCESS, SetStr(k, n.c_str(), n));
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "alpha", "again"));  // overwrite keeps position
    std::vector<std::string> seen;
    for (DWORD i = 0;; ++i) {
        char name[64];
        // Set anew in each round because the call replaces it with the length of the name it
        // found.
        DWORD cch = sizeof name;
        LONG rc = RegEnumValueA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // An unexpected error ends the test here; otherwise the loop, which stops only at
        // ERROR_NO_MORE_ITEMS, would not end.
        ASSERT_EQ(ERROR_SUCCESS, rc);
        seen.push_back(name);
    }
    EXPECT_EQ(names, seen);

    // The subkeys go under the key that already holds six values. Keys and values are numbered
    // separately, so the key enumeration below must give just these three.
    for (const char* sub : {"b", "a", "c"}) RegCloseKey(Create((std::string("Software\\Order\\") + sub).c_str()));
    std::vector<std::string> keys;
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD cch = sizeof name;
        if (RegEnumKeyExA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS) break;
        keys.push_back(name);
    }
    // The outer parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), keys);
    RegCloseKey(k);
}

TEST_F(RegistryTest, DeleteKeyRefusesChildrenAndTreeDeleteTakesAll) {
    // One call makes Tree, A, B and C, so a tree of four levels exists for the deletes below.
    RegCloseKey(Create("Software\\Tree\\A\\B\\C"));
    HKEY a = Create("Software\\Tree\\A");
    SetStr(a, "v", "1");
    RegCloseKey(a);
    // A still has B under it, so the plain delete must refuse. C below is a leaf and can go.
    EXPECT_NE(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\A"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\A\\B\\C"));
    // Removes what is left, namely Tree, A with its value, and B, through a path spelled in
    // another case.
    EXPECT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, "software\\tree"));
    HKEY k;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tree", 0, KEY_READ, &k));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree"));
    // Recreating starts empty.
    HKEY again = Create("Software\\Tree\\A");
    LONG rc;
    // The new A has the same path as the deleted one, so a value left behind by the tree delete
    // would show up here.
    GetStr(again, "v", &rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, rc);
    RegCloseKey(again);
}

TEST_F(RegistryTest, TreeDeleteThatFailsPartWayKeepsEverythingAndSaysSo) {
    HKEY c = Create("Software\\Tree\\A\\B\\C");
    SetStr(c, "deep", "1");
    RegCloseKey(c);
    // Closes the store's connection before the file is changed from outside; the next registry
    // call opens it again with the trigger in place.
    registry::CloseDatabase();
    // The store refuses to remove one value, as a full disk or an I/O error would.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db));
        // A trigger is part of the database schema, so it stays in the file after this connection
        // closes. It aborts only the delete of the value "deep", which lies at the bottom of the
        // tree, while other rows could still be removed.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "CREATE TRIGGER keep BEFORE DELETE ON vals WHEN old.name = 'deep' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                                          nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    EXPECT_NE(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree"));
    HKEY k;
    // Opening the deepest key shows that its ancestors are still there too, so whatever the failed
    // delete had already removed was put back.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tree\\A\\B\\C", 0, KEY_READ, &k));
    EXPECT_EQ("1", GetStr(k, "deep"));
    RegCloseKey(k);
}

TEST_F(RegistryTest, DatabaseFileIsPrivate) {
    HKEY k = Create("Software\\Private");
    RegCloseKey(k);
    struct stat st{};
    ASSERT_EQ(0, stat(path_.c_str(), &st));
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(RegistryTest, CorruptDatabaseGivesAnErrorCode) {
    registry::CloseDatabase();
    std::string junk(8192, 'x');
    // The file does not begin with the SQLite header, so SQLite refuses it as not being a
    // database.
    ASSERT_TRUE(testsupport::WriteFile(path_, "not a database at all " + junk));
    HKEY k;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, rc);
    // The second call must give the same error, so the first failure may not have replaced the bad
    // file with an empty database.
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k));
    EXPECT_NE(std::string::npos, SystemErrorText(rc).find("corrupt"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    const char* writer = std::getenv("REGISTRY_WRITER");
    ASSERT_NE(nullptr, writer);
    std::vector<pid_t> kids;
    // Each writer gets its own prefix, so the names never collide and a lost write shows up as a
    // missing value.
    for (const char* prefix : {"a", "b"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child replaces itself at once, so it never uses SQLite state copied by the fork.
            execl(writer, writer, prefix, "1000", static_cast<char*>(nullptr));
            // Reached only when the exec fails. It skips the exit handlers inherited from the test
            // process, and the parent sees a non-zero code.
            _exit(127);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Concurrent", 0, KEY_READ, &k));
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr));
    // Two writers with 1000 values each. The names run from 0 to 999 behind the prefix, so a999
    // and b0 sample both ends.
    EXPECT_EQ(2000u, values);
    EXPECT_EQ("999", GetStr(k, "a999"));
    EXPECT_EQ("0", GetStr(k, "b0"));
    RegCloseKey(k);
}

namespace {
// Runs the writer program and gives its exit code.
int RunWriter(std::vector<std::string> args) {
    const char* writer = std::getenv("REGISTRY_WRITER");
    // Also the result when the child is ended by a signal, so -1 cannot be mistaken for a real
    // exit code, which lies between 0 and 255.
    if (!writer) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(writer)};
        // The pointers refer to the strings in args, a by-value copy that stays alive until the
        // exec. The list must end with a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(writer, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST_F(RegistryTest, TransactionLandsWritesThroughEveryKeyTogether) {
    HKEY keep = Create("Software\\Txn\\Keep");
    ASSERT_EQ(ERROR_SUCCESS, SetStr(keep, "old", "before"));

    // Rolled back: new keys, new values, overwrites and deletes all undone.
    ASSERT_EQ(ERROR_SUCCESS, RegBeginTransaction());
    // Transactions do not nest, and the refused second begin leaves the first one open.
    EXPECT_EQ(ERROR_ALREADY_EXISTS, RegBeginTransaction());
    HKEY a = Create("Software\\Txn\\A");
    ASSERT_EQ(ERROR_SUCCESS, SetStr(a, "v", "1"));
    // This handle was opened before the transaction began, yet its writes belong to it: the
    // transaction covers the store, not single handles.
    ASSERT_EQ(ERROR_SUCCESS, SetStr(keep, "old", "changed"));
    ASSERT_EQ(ERROR_SUCCESS, SetStr(keep, "new", "x"));
    EXPECT_EQ("changed", GetStr(keep, "old"));  // the transaction reads its own writes
    // A failing call inside leaves nothing of itself and does not end the transaction.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Txn"));
    ASSERT_EQ(ERROR_SUCCESS, RegRollbackTransaction());
    EXPECT_EQ("before", GetStr(keep, "old"));
    LONG rc;
    GetStr(keep, "new", &rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, rc);
    HKEY k;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Txn\\A", 0, KEY_READ, &k));
    EXPECT_EQ(ERROR_KEY_DELETED, SetStr(a, "v", "2"));  // its handle points at a key that never was
    RegCloseKey(a);

    // Committed: everything there, for this process and for a fresh connection.
    ASSERT_EQ(ERROR_SUCCESS, RegBeginTransaction());
    HKEY b = Create("Software\\Txn\\B");
    ASSERT_EQ(ERROR_SUCCESS, SetStr(b, "v", "2"));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(keep, "old"));
    ASSERT_EQ(ERROR_SUCCESS, RegCommitTransaction());
    RegCloseKey(b);
    RegCloseKey(keep);
    // Drops the connection, so the reads below come from what was committed to the file.
    registry::CloseDatabase();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Txn\\B", 0, KEY_READ, &k));
    EXPECT_EQ("2", GetStr(k, "v"));
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Txn\\Keep", 0, KEY_READ, &k));
    GetStr(k, "old", &rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, rc);
    RegCloseKey(k);

    // With no transaction open, neither call has anything to end, and both say so.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCommitTransaction());
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegRollbackTransaction());
}

TEST_F(RegistryTest, TransactionLostUnderneathLetsNoLaterWriteLandAlone) {
    HKEY k = Create("Software\\Lost");
    ASSERT_EQ(ERROR_SUCCESS, RegBeginTransaction());
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "first", "1"));
    // The database is switched under the open transaction, which undoes it.
    testsupport::TempDir other;
    setenv("TABRELLE_REGISTRY", (other / "other.db").c_str(), 1);
    // This write must fail. If it went through, "second" would land in other.db without "first",
    // splitting the transaction.
    EXPECT_NE(ERROR_SUCCESS, SetStr(HKEY_CURRENT_USER, "second", "2"));
    // The commit reports the loss and also clears the broken state, which is why the next write
    // succeeds.
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, RegCommitTransaction());
    // Afterwards the store works on its own again.
    EXPECT_EQ(ERROR_SUCCESS, SetStr(HKEY_CURRENT_USER, "third", "3"));
    EXPECT_EQ("3", GetStr(HKEY_CURRENT_USER, "third"));
    // Back to the first file, to check that neither write of the lost transaction reached it.
    setenv("TABRELLE_REGISTRY", path_.c_str(), 1);
    LONG rc;
    GetStr(HKEY_CURRENT_USER, "second", &rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, rc);
    HKEY again;
    // The key was created before the transaction and so survives; only the value written inside is
    // gone.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Lost", 0, KEY_READ, &again));
    GetStr(again, "first", &rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, rc);
    RegCloseKey(again);
}

TEST_F(RegistryTest, ProcessEndingInsideATransactionLeavesNothing) {
    // The writer is expected to exit with 0 while its transaction is still open, so the missing
    // key below comes from the undone transaction and not from a failed run.
    ASSERT_EQ(0, RunWriter({"x", "50", "die-in-transaction"}));
    HKEY k;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Concurrent", 0, KEY_READ, &k));
    // Another process's writes wait for our transaction and land after it.
    ASSERT_EQ(ERROR_SUCCESS, RegBeginTransaction());
    HKEY mine = Create("Software\\Mine");
    const char* writer = std::getenv("REGISTRY_WRITER");
    pid_t pid = fork();
    if (pid == 0) {
        execl(writer, writer, "y", "3", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Gives the child 0.3 seconds to start and run into the lock. A zero from waitpid with WNOHANG
    // means it has not ended yet.
    usleep(300000);
    int status = 0;
    EXPECT_EQ(0, waitpid(pid, &status, WNOHANG));  // still waiting for the lock
    ASSERT_EQ(ERROR_SUCCESS, RegCommitTransaction());
    // A blocking wait this time: the commit has released the lock, so the writer can finish.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    RegCloseKey(mine);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Concurrent", 0, KEY_READ, &k));
    // Three values are numbered from 0, so y2 is the last one.
    EXPECT_EQ("2", GetStr(k, "y2"));
    RegCloseKey(k);
}

TEST_F(RegistryTest, FileTheUserMayOnlyReadServesReadsAndRefusesWrites) {
    HKEY k = Create("Software\\ReadOnly");
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "kept", "yes"));
    RegCloseKey(k);
    registry::CloseDatabase();
    // The last connection leaves no log or index files beside the database.
    struct stat st{};
    // SQLite removes both files when the last connection to a database in WAL mode closes cleanly.
    // The read-only checks below have to start without them.
    ASSERT_NE(0, stat((path_ + "-wal").c_str(), &st));
    ASSERT_NE(0, stat((path_ + "-shm").c_str(), &st));
    // The file belongs to another user who may only read it; the check runs as
    // that user, since this test may run with rights that pass every check.
    const uid_t other = 65534;
    ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
    // The test's own private root is opened for entering while the child runs.
    ASSERT_EQ(0, chmod(testsupport::ProcessRoot().c_str(), 0711));
    // A guard object, because a failed ASSERT and GTEST_SKIP both return from the middle of the
    // test. The forked child leaves through _exit, so it does not run this and close the folder
    // too early.
    struct Restore {
        ~Restore() { chmod(testsupport::ProcessRoot().c_str(), 0700); }
    } restore;
    // Reaching the file takes the execute bit on each folder above it, so the walk goes up to just
    // below the root and skips the test when one of them shuts other users out.
    for (auto p = dir_.path().parent_path(); p != p.root_path(); p = p.parent_path()) {
        ASSERT_EQ(0, stat(p.c_str(), &st));
        if (!(st.st_mode & S_IXOTH)) GTEST_SKIP() << p << " cannot be entered by another user";
    }
    // Giving a file to another user takes root rights. With mode 0400 the new owner can read it
    // but not write it.
    ASSERT_EQ(0, chown(path_.c_str(), other, other));
    ASSERT_EQ(0, chmod(path_.c_str(), 0400));
    // In a folder of the user's own, and in one the user cannot write at all
    // (nowhere to keep the files SQLite wants beside the database).
    for (bool folderWritable : {true, false}) {
        SCOPED_TRACE(folderWritable ? "folder the user owns" : "folder the user cannot write");
        // The folder has mode 0755, so its owner can create files in it. When it belongs to user 0
        // instead, the other user can only list and enter it.
        ASSERT_EQ(0, chown(dir_.path().c_str(), folderWritable ? other : 0, folderWritable ? other : 0));
        std::remove((path_ + "-shm").c_str());  // what an earlier reader may have left
        std::remove((path_ + "-wal").c_str());
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group goes first, since after setuid the process no longer has the right to
            // change it. Codes from 100 up mean the setup was wrong, while 1 to 7 name the
            // registry check that failed.
            if (setgid(other) != 0 || setuid(other) != 0) _exit(100);
            // Confirms that the permissions really bind this process, as root would pass and the
            // refusals below would prove nothing.
            if (::access(path_.c_str(), W_OK) == 0) _exit(101);
            if ((::access(dir_.path().c_str(), W_OK) == 0) != folderWritable) _exit(102);
            HKEY r;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ReadOnly", 0, KEY_READ, &r) != ERROR_SUCCESS) _exit(1);
            LONG rc;
            if (GetStr(r, "kept", &rc) != "yes") _exit(2);
            if (SetStr(r, "new", "no") != ERROR_ACCESS_DENIED) _exit(3);
            HKEY c;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &c,
                                nullptr) != ERROR_ACCESS_DENIED)
                _exit(4);
            if (RegBeginTransaction() != ERROR_ACCESS_DENIED) _exit(5);
            if (GetStr(r, "kept", &rc) != "yes") _exit(6);  // reads still work after the refusals
            DWORD values = 0;
            // Still one value, so the refused write left no trace.
            if (RegQueryInfoKeyA(r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                                 nullptr, nullptr) != ERROR_SUCCESS || values != 1)
                _exit(7);
            // Ends the child without running the test's destructors or the rest of the test
            // program.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

// Another program opening the file through SQLite, read-write, and closing
// it again, while this process keeps two stores open (the program and a
// loaded module each have one): nothing either store writes is lost, and the
// log file is never taken from under them.
TEST_F(RegistryTest, OtherProgramsOpeningTheFileLoseNothingOfTwoStoresInOneProcess) {
    const char* writer = std::getenv("REGISTRY_WRITER");
    const char* second = std::getenv("SECOND_STORE");
    ASSERT_TRUE(writer && second);
    void* module = dlopen(second, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    auto set = reinterpret_cast<long (*)(const char*, const char*)>(dlsym(module, "second_store_set"));
    auto get = reinterpret_cast<long (*)(const char*, char*, unsigned)>(dlsym(module, "second_store_get"));
    ASSERT_TRUE(set && get);
    // Runs as a separate process because POSIX file locks do not conflict within one process, so
    // an open from here would not meet the stores' locks as another program does.
    auto peek = [&] { return RunWriter({"--peek", path_}); };

    HKEY k = Create("Software\\Mine");
    ASSERT_EQ(ERROR_SUCCESS, SetStr(k, "v-first", "0"));
    ASSERT_EQ(ERROR_SUCCESS, set("m-first", "0"));  // the module's store opens its own connection
    struct stat wal{};
    // Taken once both stores have written, so this inode is the log file they both use.
    ASSERT_EQ(0, stat((path_ + "-wal").c_str(), &wal));
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 1000; ++i) {
            const std::string n = std::to_string(round) + "-" + std::to_string(i);
            ASSERT_EQ(ERROR_SUCCESS, SetStr(k, ("v" + n).c_str(), n)) << n;
            // Every fiftieth write also goes through the module's store, 20 times a round, and is
            // read back at once.
            if (i % 50 == 0) {
                ASSERT_EQ(ERROR_SUCCESS, set(("m" + n).c_str(), n.c_str())) << n;
                char buf[64] = {};
                ASSERT_EQ(ERROR_SUCCESS, get(("m" + n).c_str(), buf, sizeof buf)) << n;
                EXPECT_EQ(n, buf);
            }
            // Another program opens and closes the file at i = 100, 300, 500, 700 and 900 of the
            // first round. The second round then writes with no such visits, showing that the
            // stores still work after them.
            if (round == 0 && i % 200 == 100) {
                ASSERT_EQ(0, peek());
            }
        }
        struct stat now{};
        EXPECT_EQ(0, stat((path_ + "-wal").c_str(), &now)) << "the log was deleted under a live writer";
        // A log that was deleted and made again would exist too; only the same inode shows that it
        // is the original file.
        EXPECT_EQ(wal.st_ino, now.st_ino);
        EXPECT_EQ(0, stat((path_ + "-shm").c_str(), &now)) << "the index was deleted under a live writer";
    }
    RegCloseKey(k);

    // Read back by another program once every store here is closed.
    registry::CloseDatabase();
    dlclose(module);
    sqlite3* db = nullptr;
    // Reads through SQLite alone, so the count is of rows in the file and not of what a store
    // remembers.
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT count(*) FROM vals", -1, &st, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
    // The two first values, 2 rounds of 1000 from the program, and 2 rounds of 20 from the module
    // make 2042. The v and m prefixes keep the names apart, so no write replaces another.
    EXPECT_EQ(1 + 1 + 2000 + 2 * 20, sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace
