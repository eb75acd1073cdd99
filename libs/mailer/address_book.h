#pragma once
// The address book's table and its registry key, without a window: load,
// add, delete and pick, each showing its own messages through the prompter.
#include <cstdint>
#include <string>
#include <vector>

namespace mailer {

constexpr const char* kAddressKey = "Software\\Corvalen\\Tabrelle\\E_MailList";

struct AddressEntry {
    std::string EntryName;  // the display name shown in the list
    std::string EntryText;  // address, comma, name, as stored
    std::string valueName;  // the registry value it came from
};

class AddressBook {
public:
    // Reads the key. Values without a comma are skipped and reported once
    // for the life of the book.
    void Load();
    // The records in list order; an empty book has none.
    const std::vector<AddressEntry>& Entries() const { return table_; }

    // Adds an entry; false (after telling the user) when it was not added.
    bool Add(const std::string& name, const std::string& address);
    // Asks, then removes the first entry of that name from the key and
    // renumbers the later values, all in one transaction. True when the
    // list item should go (removed, or not in the table).
    bool Delete(const std::string& name);
    // The picked entries' texts joined by ";", in the order of the names
    // given (the list's selected items); empty when none.
    std::string Pick(const std::vector<std::string>& selectedNames) const;

private:
    std::vector<AddressEntry> table_;
    bool reportedSkipped_ = false;
};

}  // namespace mailer
