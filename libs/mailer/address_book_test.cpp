// The address book on the test's own registry.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include "libs/mailer/address_book.h"
#include "platform/registry/winreg.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace {

using namespace winui::boxes;

// Stands in for the message boxes: it records what would be shown and answers at once, so tests
// run without a user. It is installed for as long as the object lives.
class Prompts final : public winui::IPrompter {
public:
    Prompts() { old_ = winui::SetPrompter(this); }
    // Puts the earlier prompter back. If that was this very object, null is set instead, so that
    // no pointer to a destroyed object stays installed.
    ~Prompts() override { winui::SetPrompter(old_ == this ? nullptr : old_); }
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        // Title and prompt are joined by "|" so that one string comparison checks both.
        seen.push_back(title + "|" + prompt);
        (void)flags;
        return answer;
    }
    std::vector<std::string> seen;
    // Yes by default, so Delete goes ahead unless a test sets vbNo.
    int answer = vbYes;

private:
    winui::IPrompter* old_ = nullptr;
};

// The key as name -> data.
std::map<std::string, std::string> Key() {
    std::map<std::string, std::string> values;
    // Walks the item numbers until the default "\x01" comes back, which marks the end because no
    // test uses it as a value name. Reading the registry directly checks what was stored,
    // independently of the book's own table.
    for (std::int32_t i = 0;; ++i) {
        const std::string name =
            tabrelle::GetRegItemNamebyItemNum(mailer::kAddressKey, i, HKEY_CURRENT_USER, true, "\x01");
        if (name == "\x01") break;
        values[name] = tabrelle::GetRegStrbyItemNum(mailer::kAddressKey, i, HKEY_CURRENT_USER, true, "");
    }
    return values;
}

// Keeps the table's order, so comparisons check the order of the entries as well.
std::vector<std::string> Names(const mailer::AddressBook& book) {
    std::vector<std::string> names;
    for (const auto& e : book.Entries()) names.push_back(e.EntryName);
    return names;
}

using Values = std::map<std::string, std::string>;

// Each test gets a new fixture object and so its own empty list of prompts.
class Book : public ::testing::Test {
protected:
    // Removes what an earlier test left, so each test starts without the key.
    void SetUp() override { SHDeleteKeyA(HKEY_CURRENT_USER, mailer::kAddressKey); }
    // Writes straight to the registry, past the book. Tests use it to prepare values that Add
    // would refuse and to change the key while a book is loaded.
    void Put(const std::string& name, const std::string& data) {
        tabrelle::SetRegStr(mailer::kAddressKey, name, data, HKEY_CURRENT_USER, true);
    }
    Prompts prompts;
};

TEST_F(Book, FirstUseAddThreeDeleteTheSecond) {
    mailer::AddressBook book;
    book.Load();
    // The key does not exist yet; loading it gives an empty book and no error.
    EXPECT_TRUE(book.Entries().empty());
    ASSERT_TRUE(book.Add("Ann", "ann@x.org"));
    EXPECT_EQ((Values{{"0", "ann@x.org,Ann"}}), Key());
    ASSERT_TRUE(book.Add("Bob", "bob@x.org"));
    ASSERT_TRUE(book.Add("Cy", "cy@x.org"));
    EXPECT_EQ(3u, Key().size());
    // Successful adds show no message.
    EXPECT_TRUE(prompts.seen.empty());

    ASSERT_TRUE(book.Delete("Bob"));
    EXPECT_EQ((std::vector<std::string>{"Delete from E-Mail Address list|Delete Bob?"}), prompts.seen);
    // Bob held value 1, so Cy moves down from 2 to 1 and the numbers stay without a gap.
    EXPECT_EQ((Values{{"0", "ann@x.org,Ann"}, {"1", "cy@x.org,Cy"}}), Key());
    EXPECT_EQ((std::vector<std::string>{"Ann", "Cy"}), Names(book));
    EXPECT_EQ("ann@x.org,Ann;cy@x.org,Cy", book.Pick({"Ann", "Cy"}));
    EXPECT_EQ("cy@x.org,Cy", book.Pick({"Cy"}));

    // A new window sees the same.
    mailer::AddressBook again;
    again.Load();
    EXPECT_EQ((std::vector<std::string>{"Ann", "Cy"}), Names(again));

    // Answered No: nothing changes.
    prompts.answer = vbNo;
    // The prompter's answer is the only thing that differs from the deletion of Ann below, which
    // succeeds.
    EXPECT_FALSE(book.Delete("Ann"));
    EXPECT_EQ(2u, Key().size());
    prompts.answer = vbYes;
    ASSERT_TRUE(book.Delete("Ann"));
    // Deleting Ann moved Cy from value 1 to 0, so this works only if the table took over the new
    // value name.
    ASSERT_TRUE(book.Delete("Cy"));
    EXPECT_TRUE(Key().empty());
    EXPECT_TRUE(book.Entries().empty());
    ASSERT_TRUE(book.Add("Dee", "dee@x.org"));
    // Numbering starts at 0 again once the key is empty.
    EXPECT_EQ((Values{{"0", "dee@x.org,Dee"}}), Key());
}

TEST_F(Book, AGapIsFilledAndNothingIsOverwritten) {
    Put("0", "a@x.org,A");
    Put("2", "c@x.org,C");
    mailer::AddressBook book;
    book.Load();
    ASSERT_TRUE(book.Add("B", "b@x.org"));
    // B has filled the gap at 1, so 0 to 2 are in use and D gets 3.
    ASSERT_TRUE(book.Add("D", "d@x.org"));
    EXPECT_EQ((Values{{"0", "a@x.org,A"}, {"1", "b@x.org,B"}, {"2", "c@x.org,C"}, {"3", "d@x.org,D"}}), Key());
}

TEST_F(Book, AValueWithoutACommaIsSkippedReportedOnceAndKept) {
    Put("0", "a@x.org,A");
    Put("1", "broken");
    Put("2", "c@x.org,C,extra");
    mailer::AddressBook book;
    book.Load();
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Names(book));
    // The table drops the third part, although the registry value keeps it.
    EXPECT_EQ("c@x.org,C", book.Entries()[1].EntryText);
    ASSERT_EQ(1u, prompts.seen.size());
    // Only the start is compared; the rest of the text is left open.
    EXPECT_EQ(0u, prompts.seen[0].find("Error|ERROR - Error in Email Address Form Load Function.\r\nError Number: 9\r\n"))
        << prompts.seen[0];

    prompts.seen.clear();
    ASSERT_TRUE(book.Delete("A"));
    EXPECT_EQ(1u, prompts.seen.size());  // the question, no second report
    // Deleting value 0 moves the unreadable value from 1 to 0 and the other from 2 to 1.
    // Renumbering goes by value name and copies the data whole, so "broken" and ",extra" both
    // survive.
    EXPECT_EQ((Values{{"0", "broken"}, {"1", "c@x.org,C,extra"}}), Key());
    EXPECT_EQ((std::vector<std::string>{"C"}), Names(book));

    // An entry with a second comma is deleted by its name.
    ASSERT_TRUE(book.Delete("C"));
    // C was the highest number, so nothing had to move.
    EXPECT_EQ((Values{{"0", "broken"}}), Key());
    EXPECT_TRUE(Names(book).empty());
}

TEST_F(Book, RefusedAdds) {
    mailer::AddressBook book;
    book.Load();
    // Ann is the entry that the last two cases collide with, once by name and once by address.
    ASSERT_TRUE(book.Add("Ann", "ann@x.org"));
    struct Case {
        const char *name, *address, *message;
    };
    const Case cases[] = {
        {"", "x@x.org", "Error!|Please Fill in both the Address Field and the Name field."},
        {"X", "", "Error!|Please Fill in both the Address Field and the Name field."},
        {"Lee, Ann", "x@x.org", "Error!|A name or e-mail address may not hold a comma (,) or a semi-colon (;)."},
        {"X", "x@x.org;y@x.org", "Error!|A name or e-mail address may not hold a comma (,) or a semi-colon (;)."},
        {"Ann", "other@x.org", "Ov_EMailer|An entry is already on the list with that Name or E-Mail Address"},
        {"Other", "ann@x.org", "Ov_EMailer|An entry is already on the list with that Name or E-Mail Address"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison below also proves that a refusal shows exactly
        // one message.
        prompts.seen.clear();
        EXPECT_FALSE(book.Add(c.name, c.address));
        EXPECT_EQ((std::vector<std::string>{c.message}), prompts.seen) << c.name << "|" << c.address;
    }
    // Case counts: another name.
    EXPECT_TRUE(book.Add("ann", "ann2@x.org"));
    // Only Ann and ann were stored; none of the refused cases left a value behind.
    EXPECT_EQ(2u, Key().size());
}

TEST_F(Book, DeleteFailuresLoseNothing) {
    Put("0", "a@x.org,A");
    Put("1", "b@x.org,B");
    mailer::AddressBook book;
    book.Load();

    // Another transaction is open: the delete cannot start and changes nothing.
    ASSERT_EQ(ERROR_SUCCESS, RegBeginTransaction());
    EXPECT_FALSE(book.Delete("A"));
    // Succeeds only if Delete left this outer transaction open: when it cannot begin its own, it
    // must return without rolling back.
    ASSERT_EQ(ERROR_SUCCESS, RegRollbackTransaction());
    EXPECT_EQ("Error|Error in Delete E-Mail Address, could not remove registry key in cleanup area.",
              prompts.seen.back());
    EXPECT_EQ((Values{{"0", "a@x.org,A"}, {"1", "b@x.org,B"}}), Key());

    // Changed under the window: refused, and the window reads the key again.
    Put("0", "z@x.org,Z");
    prompts.seen.clear();
    // The table still links A to value 0, which now holds Z. Delete compares the name in the value
    // before removing it, so Z is not lost.
    EXPECT_FALSE(book.Delete("A"));
    EXPECT_EQ((Values{{"0", "z@x.org,Z"}, {"1", "b@x.org,B"}}), Key());
    // The failed delete loaded the key again, so Z replaces A in the table.
    EXPECT_EQ((std::vector<std::string>{"Z", "B"}), Names(book));

    // Not in the table: reported, the key untouched.
    prompts.seen.clear();
    EXPECT_TRUE(book.Delete("Nobody"));
    EXPECT_EQ("Error|Error in Delete E-Mail Address, could not locate Nobody in list???", prompts.seen.back());

    // The key emptied under the window.
    SHDeleteKeyA(HKEY_CURRENT_USER, mailer::kAddressKey);
    // The key is created again without values, because Delete reports "No Registry Entries" only
    // when it can read the key and counts none.
    tabrelle::CreateRegKey(HKEY_CURRENT_USER, mailer::kAddressKey);
    prompts.seen.clear();
    // B is still in the table, but the count of values is checked before the table is searched.
    EXPECT_FALSE(book.Delete("B"));
    EXPECT_EQ("Error|Error in Delete E-Mail Address, No Registry Entries found to Delete??? B in list???",
              prompts.seen.back());
}

// Makes the store refuse every write of a value named "1", as a full or
// failing disk would refuse it part-way through.
class RefuseValueOne {
public:
    // Opens its own connection to the registry's database. Both triggers are needed because a
    // value may be stored by an insert or an update. They look only at the value name, so a value
    // "1" under any other key is refused too.
    RefuseValueOne() {
        sqlite3_open(registry::DatabasePath().c_str(), &db_);
        Exec("CREATE TRIGGER refuse_ins BEFORE INSERT ON vals WHEN NEW.lname = '1' BEGIN SELECT RAISE(ABORT, 'full'); END;"
             "CREATE TRIGGER refuse_upd BEFORE UPDATE ON vals WHEN NEW.lname = '1' BEGIN SELECT RAISE(ABORT, 'full'); END;");
    }
    ~RefuseValueOne() {
        // Triggers are stored in the database and outlast the connection, so they must be dropped
        // here or later writes would fail as well.
        Exec("DROP TRIGGER refuse_ins; DROP TRIGGER refuse_upd;");
        sqlite3_close(db_);
    }

private:
    void Exec(const char* sql) { EXPECT_EQ(SQLITE_OK, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db_); }
    sqlite3* db_ = nullptr;
};

TEST_F(Book, AFailedWriteIsReportedAndAFailedRenumberingLosesNothing) {
    Put("0", "a@x.org,A");
    mailer::AddressBook book;
    book.Load();
    {
        RefuseValueOne full;
        // A holds 0, so B would get number 1, the very name that is refused.
        EXPECT_FALSE(book.Add("B", "b@x.org"));
        ASSERT_EQ(1u, prompts.seen.size());
        EXPECT_EQ(0u, prompts.seen[0].find("Error|ERROR - Error in Email Address AddName Function.\r\nError Number: "))
            << prompts.seen[0];
        // 120 is the step that Add sets just before it writes the value.
        EXPECT_NE(std::string::npos, prompts.seen[0].find("\r\n\r\nDebug Code: 120\r\n")) << prompts.seen[0];
        EXPECT_EQ((std::vector<std::string>{"A"}), Names(book));  // not listed without its value
    }
    // The triggers went with the block above, so the same add now succeeds.
    ASSERT_TRUE(book.Add("B", "b@x.org"));
    ASSERT_TRUE(book.Add("C", "c@x.org"));
    const Values all{{"0", "a@x.org,A"}, {"1", "b@x.org,B"}, {"2", "c@x.org,C"}};
    ASSERT_EQ(all, Key());

    // Deleting A moves "1" to "0" and "2" to "1": the second move fails,
    // and the whole delete is undone.
    prompts.seen.clear();
    {
        RefuseValueOne full;
        EXPECT_FALSE(book.Delete("A"));
    }
    // By the time of the failure A was deleted and B had moved to 0; the rollback must undo both.
    EXPECT_EQ(all, Key());
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names(book));
    // The first prompt is the question whether to delete, the second the failure.
    ASSERT_EQ(2u, prompts.seen.size());
    EXPECT_EQ("Error|Error in Delete E-Mail Address, could not add registry key in cleanup area.", prompts.seen[1]);
}

}  // namespace
