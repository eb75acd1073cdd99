/*
 * Keeps a table of addresses in memory in step with the values under one registry key of the
 * current user. Load rebuilds the table from the key; Add writes a value first and then appends
 * its entry; Delete changes the key inside a transaction and then loads again. Each entry
 * remembers the name of its registry value, and Delete depends on that name to find what to
 * remove. Pick works from the table alone. The Key class owns the registry handle for Add and
 * Delete, while Load goes through the shared registry functions.
 */
#include "libs/mailer/address_book.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/registry/winreg.h"
#include "shared/errorbox.h"
#include "shared/modRegFunctions.h"

namespace mailer {
namespace {

using errorbox::MsgBox;
using namespace winui::boxes;

std::vector<std::string> SplitAt(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// A value name that is a plain decimal number, as the book names its values.
bool Numbered(const std::string& name, long* n) {
    // Nine digits at most keep the number inside a 32-bit long, so std::stol cannot throw here:
    // 999999999 is below 2147483647.
    if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), ::isdigit)) return false;
    // A name such as "01" is refused so that a number and its name match one to one;
    // std::to_string of the result gives the same name back.
    if (name.size() > 1 && name[0] == '0') return false;
    *n = std::stol(name);
    return true;
}

// The key, open for everything, or null.
class Key {
public:
    // Opening does not throw. A caller tests get() for null and finds the reason in code(). With
    // create set, a key that does not exist yet is made; otherwise that is a failure.
    explicit Key(bool create) {
        code_ = create ? RegCreateKeyExA(HKEY_CURRENT_USER, kAddressKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, &h_, nullptr)
                       : RegOpenKeyExA(HKEY_CURRENT_USER, kAddressKey, 0, KEY_ALL_ACCESS, &h_);
        // A null handle is the sign of failure that get() hands out and that the destructor relies
        // on to skip closing.
        if (code_ != ERROR_SUCCESS) h_ = nullptr;
    }
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    // The object owns its handle; a copy would close it a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return h_; }
    LONG code() const { return code_; }

    // Every value name, in the registry's order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Values are found by position, so the key must not change during this loop. Callers
        // collect the names first and change values afterwards.
        for (DWORD i = 0;; ++i) {
            char name[256];
            // The call replaces len with the length of the name it found, so the full buffer size
            // has to be set again on each pass.
            DWORD len = sizeof name;
            if (RegEnumValueA(h_, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, len);
        }
        return names;
    }

    // Asks for the size first and then fetches the bytes. The data is raw: a string value keeps
    // its terminating NUL if it was stored with one. If the first query fails, *data is left as it
    // was.
    LONG Read(const std::string& name, DWORD* type, std::string* data) const {
        DWORD size = 0;
        LONG rc = RegQueryValueExA(h_, name.c_str(), nullptr, type, nullptr, &size);
        if (rc != ERROR_SUCCESS) return rc;
        data->assign(size, '\0');
        rc = RegQueryValueExA(h_, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
        data->resize(size);
        return rc;
    }

    // Stores the bytes just as given, so what Read returned can be written under another name with
    // its type and terminator unchanged.
    LONG Write(const std::string& name, DWORD type, const std::string& data) const {
        return RegSetValueExA(h_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()));
    }
    // The stored size of a REG_SZ value counts the terminating NUL, hence size() + 1: "a,b" is
    // written as four bytes.
    LONG WriteText(const std::string& name, const std::string& text) const {
        return Write(name, REG_SZ, std::string(text.c_str(), text.size() + 1));
    }

private:
    HKEY h_ = nullptr;
    LONG code_ = ERROR_SUCCESS;
};

// Thrown and caught inside Add only, to carry a registry error to the one place that reports it.
struct AddFailure {
    std::int32_t number;
    std::string description;
};

void DeleteBox(const std::string& text) { MsgBox("Error in Delete E-Mail Address, " + text, vbCritical, "Error"); }

}  // namespace

void AddressBook::Load() {
    // Cleared before the key is looked at, so a missing or empty key leaves an empty table, not
    // the old entries.
    table_.clear();
    tabrelle::RegKeyInfo info;
    if (!tabrelle::GetRegKeyInfo(kAddressKey, HKEY_CURRENT_USER, info, true) || info.Values < 1) return;
    int skipped = 0;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(info.Values); ++i) {
        const std::string s = tabrelle::GetRegStrbyItemNum(kAddressKey, i, HKEY_CURRENT_USER, true, "");
        const std::string valueName = tabrelle::GetRegItemNamebyItemNum(kAddressKey, i, HKEY_CURRENT_USER, true, "");
        const auto parts = SplitAt(s, ',');
        if (parts.size() < 2) {
            ++skipped;
            continue;
        }
        table_.push_back({parts[1], parts[0] + "," + parts[1], valueName});
    }
    // Delete calls Load again, so without the flag the same message would come back after each
    // deletion.
    if (skipped && !reportedSkipped_) {
        reportedSkipped_ = true;
        errorbox::ShowErrorBox("Error in Email Address Form Load Function.\r\nError Number: 9\r\n" +
                                   std::to_string(skipped) +
                                   (skipped == 1 ? " entry of the address book holds" : " entries of the address book hold") +
                                   " no comma between address and name and could not be read; it stays in the book as it is.",
                               true);
    }
}

bool AddressBook::Add(const std::string& name, const std::string& address) {
    // Marks the stage reached and is shown to the user as the debug code, so the numbers are part
    // of the message: 120 means that writing the value failed.
    int step = 100;
    try {
        if (address.empty() || name.empty()) {
            MsgBox("Please Fill in both the Address Field and the Name field.", vbInformation, "Error!");
            return false;
        }
        // The book stores "address,name" and the composer joins entries
        // with ";": either character would cut the entry when read back.
        if (address.find_first_of(",;") != std::string::npos || name.find_first_of(",;") != std::string::npos) {
            MsgBox("A name or e-mail address may not hold a comma (,) or a semi-colon (;).", vbInformation,
                   "Error!");
            return false;
        }
        step = 105;
        // Duplicates are looked for in the table, not in the key, and the comparison is exact:
        // "ann" and "Ann" are two names.
        for (const AddressEntry& r : table_) {
            step = 106;
            if (r.EntryText.substr(0, r.EntryText.find(',')) == address || r.EntryName == name) {
                MsgBox("An entry is already on the list with that Name or E-Mail Address", vbOKOnly, "Ov_EMailer");
                return false;
            }
        }
        step = 110;
        const std::string s = address + "," + name;
        step = 115;
        Key key(true);
        if (!key.get()) throw AddFailure{tabrelle::ApiErrorNumber(key.code()), tabrelle::APIErrorText(key.code())};
        // The numbers in use come from the key and not from the table, because values that Load
        // skipped hold numbers too and would otherwise be overwritten.
        std::set<long> used;
        for (const std::string& n : key.Names())
            if (long v; Numbered(n, &v)) used.insert(v);
        // Takes the lowest free number: 0 for an empty key, 1 when 0 and 2 are in use, 3 when 0, 1
        // and 2 are.
        long number = 0;
        while (used.count(number)) ++number;
        step = 120;
        if (LONG rc = key.WriteText(std::to_string(number), s); rc != ERROR_SUCCESS)
            throw AddFailure{tabrelle::ApiErrorNumber(rc), tabrelle::APIErrorText(rc)};
        step = 125;
        step = 130;
        step = 135;
        // Reached only after the value is stored, so the table lists no entry that the key
        // refused. The value name is kept for a later Delete.
        table_.push_back({name, s, std::to_string(number)});
        step = 136;
        step = 140;
        return true;
    } catch (const AddFailure& f) {
        errorbox::ShowErrorBox("Error in Email Address AddName Function.\r\nError Number: " + std::to_string(f.number) +
                                   "\r\n" + f.description + "\r\n\r\nDebug Code: " + std::to_string(step),
                               true);
    } catch (const std::exception& e) {
        errorbox::ShowErrorBox("Error in Email Address AddName Function.\r\nError Number: 5\r\n" +
                                   std::string(e.what()) + "\r\n\r\nDebug Code: " + std::to_string(step),
                               true);
    }
    return false;
}

bool AddressBook::Delete(const std::string& name) {
    if (MsgBox("Delete " + name + "?", vbYesNo, "Delete from E-Mail Address list") != vbYes) return false;
    tabrelle::RegKeyInfo info;
    if (!tabrelle::GetRegKeyInfo(kAddressKey, HKEY_CURRENT_USER, info, true)) return false;
    if (info.Values == 0) {
        DeleteBox("No Registry Entries found to Delete??? " + name + " in list???");
        return false;
    }
    // The first match wins. Add refuses a second entry of the same name, but Load takes whatever
    // the key holds, so duplicates can occur.
    const auto it = std::find_if(table_.begin(), table_.end(), [&](const AddressEntry& r) { return r.EntryName == name; });
    if (it == table_.end()) {
        DeleteBox("could not locate " + name + " in list???");
        return true;
    }

    // One value goes and the later numbers move down by one, all in one
    // transaction: a failure part-way leaves the key as it was.
    if (RegBeginTransaction() != ERROR_SUCCESS) {
        DeleteBox("could not remove registry key in cleanup area.");
        return false;
    }
    bool ok = false;
    const char* failure = "could not remove registry key in cleanup area.";
    {
        // The enclosing braces close this handle before the transaction is committed or rolled
        // back.
        Key key(false);
        std::string data;
        DWORD type = 0;
        // The value must still hold this entry: its name part is compared,
        // as Load read it (a value may carry more than one comma).
        if (key.get() && key.Read(it->valueName, &type, &data) == ERROR_SUCCESS &&
            SplitAt(std::string(data.c_str()), ',').size() >= 2 &&
            SplitAt(std::string(data.c_str()), ',')[1] == it->EntryName &&
            RegDeleteValueA(key.get(), it->valueName.c_str()) == ERROR_SUCCESS) {
            ok = true;
            long gone;
            // Only a numbered value leaves a gap to close; after any other name is deleted, the
            // remaining values stay where they are.
            if (Numbered(it->valueName, &gone)) {
                // Ordered by number, not by text, so "2" comes before "10". Going upwards keeps
                // each target free: with 0 deleted, 1 moves to 0 and then 2 moves to 1. Existing
                // gaps shift but remain: 0, 1, 5 becomes 0, 4.
                std::map<long, std::string> later;
                for (const std::string& n : key.Names())
                    if (long v; Numbered(n, &v) && v > gone) later.emplace(v, n);
                for (const auto& [v, n] : later) {
                    // Between this deletion and the write below, the value exists only in data;
                    // the open transaction is what brings it back if the write fails.
                    if (key.Read(n, &type, &data) != ERROR_SUCCESS ||
                        RegDeleteValueA(key.get(), n.c_str()) != ERROR_SUCCESS) {
                        ok = false;
                        break;
                    }
                    if (key.Write(std::to_string(v - 1), type, data) != ERROR_SUCCESS) {
                        failure = "could not add registry key in cleanup area.";
                        ok = false;
                        break;
                    }
                }
            }
        } else if (key.get() && key.Read(it->valueName, &type, &data) != ERROR_SUCCESS) {
            failure = "could not Get Reg Item Info in cleanup area.";
        }
    }
    if (ok && RegCommitTransaction() == ERROR_SUCCESS) {
        // The renumbering made the value names in the table out of date, so it is read again. This
        // also ends the life of the iterator it.
        Load();
        return true;
    }
    // Also reached when the commit itself fails, not only when a step before it did.
    RegRollbackTransaction();
    DeleteBox(failure);
    Load();  // show the book as the key holds it
    return false;
}

// Each name adds all entries that carry it, so duplicates in the table are all included; a name
// without an entry adds nothing.
std::string AddressBook::Pick(const std::vector<std::string>& selectedNames) const {
    std::string list;
    for (const std::string& name : selectedNames)
        for (const AddressEntry& r : table_)
            if (r.EntryName == name) {
                if (!list.empty()) list += ';';
                list += r.EntryText;
            }
    return list;
}

}  // namespace mailer
