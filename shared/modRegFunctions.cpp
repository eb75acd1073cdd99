/*
 * Reads, writes, lists and deletes registry keys and string values. Failed calls become a VbError
 * through RaiseAPIError. Most functions catch it themselves and, depending on quiet, return a
 * substitute or send a message to the reporter, while CreateRegKey and DeleteRegValue let it reach
 * the caller. The program name and the reporter are shared by the whole process and are not
 * locked, so set them before other threads use these functions.
 */
#include "shared/modRegFunctions.h"

#include <cstring>
#include <iostream>
#include <vector>

namespace tabrelle {
namespace {

// A local static is built on first use, so the name is ready even for a caller running during
// static initialisation.
std::string& ProgramName() {
    static std::string name = "Tabrelle";
    return name;
}

RegErrorReporter& Reporter() {
    static RegErrorReporter reporter;
    return reporter;
}

void Report(const std::string& message) {
    // An empty reporter sends messages to standard error.
    if (Reporter())
        Reporter()(message);
    else
        std::cerr << message << '\n';
}

// "<text><number>\r\n\r\n<description>" for an error that reached a helper's error path.
void ReportError(const std::string& text, const VbError& e) {
    Report(text + std::to_string(e.Number()) + "\r\n\r\n" + e.Description());
}

// Closes an opened key on every way out.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() { Close(); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    LONG Open(HKEY hive, const std::string& path, REGSAM access) {
        // Drops any key already held, so one object can be opened twice, as SetRegStr does.
        Close();
        return RegOpenKeyExA(hive, path.c_str(), 0, access, &key_);
    }
    void Close() {
        if (key_) RegCloseKey(key_);
        // Clearing the handle makes a second Close harmless: the error paths close early and the
        // destructor closes again.
        key_ = nullptr;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

constexpr DWORD kEnumBuffer = 255;

// The enumeration shared by the two by-index readers. Returns the API code.
struct EnumResult {
    LONG code = 0;
    DWORD type = 0;
    std::string name;
    std::vector<char> data;
    DWORD dataLen = 0;
};

// Reads the name, type and data of one value in a single call. The caller must check code and type
// before using the rest.
EnumResult EnumValueAt(HKEY key, std::int32_t index) {
    EnumResult r;
    // One byte longer than the length passed in, so there is room for a terminator after 255
    // characters.
    char name[kEnumBuffer + 1] = {};
    DWORD nameLen = kEnumBuffer;
    r.data.assign(kEnumBuffer, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes of data.
    r.dataLen = kEnumBuffer;
    r.code = RegEnumValueA(key, static_cast<DWORD>(index), name, &nameLen, nullptr, &r.type,
                           reinterpret_cast<BYTE*>(r.data.data()), &r.dataLen);
    r.name.assign(name, strnlen(name, sizeof name));
    return r;
}

std::string CutAtNul(std::string s) {
    auto p = s.find('\0');
    if (p != std::string::npos) s.resize(p);
    return s;
}

// The common road of GetRegItemNamebyItemNum and GetRegStrbyItemNum.
std::string ReadByIndex(const std::string& path, std::int32_t index, HKEY hive, bool quiet,
                        const std::string& defaultText, const char* who, const char* errorText, bool wantData) {
    // Declared outside the try block so that the handler can close the key before the reporter
    // runs.
    OpenKey key;
    try {
        LONG rc = key.Open(hive, path, KEY_QUERY_VALUE);
        if (rc != ERROR_SUCCESS) {
            if (quiet) return defaultText;
            RaiseAPIError(rc);
        }
        EnumResult r = EnumValueAt(key.get(), index);
        // The type is tested before the return code. A failed call that leaves the type at its
        // initial 0 therefore ends here with the default text, even when quiet is false.
        // REG_EXPAND_SZ is also turned away, unlike in GetRegStr.
        if (r.type != REG_SZ) {
            if (!quiet) Report(std::string("Error in ") + who + ", Reg Type not String");
            return defaultText;
        }
        if (r.code != ERROR_SUCCESS) {
            if (quiet) return defaultText;
            RaiseAPIError(r.code);
        }
        if (!wantData) return CutAtNul(r.name);
        // The length is unsigned, so subtracting 1 from 0 below would wrap to a huge count.
        if (r.dataLen == 0) return "";
        // The length includes the terminator: "abc" is stored as 4 bytes and gives 3 characters.
        return CutAtNul(std::string(r.data.data(), r.dataLen - 1));
    } catch (const VbError& e) {
        key.Close();
        if (quiet) return defaultText;
        ReportError(errorText, e);
        return "";
    }
}

}  // namespace

void SetRegProgramName(const std::string& name) { ProgramName() = name; }
const std::string& RegProgramName() { return ProgramName(); }
// Passing an empty function goes back to standard error.
void SetRegErrorReporter(RegErrorReporter reporter) { Reporter() = std::move(reporter); }

std::string APIErrorText(std::int32_t code) {
    std::string text = SystemErrorText(code);
    // The system has no text for codes it does not know.
    if (text.rfind("Unknown error ", 0) == 0) return "";
    return text;
}

// Does not return: it always throws. The error's source is the program name plus ".Windows", so
// "Tabrelle.Windows" unless the name was changed.
void RaiseAPIError(std::int32_t code) {
    throw VbError(ApiErrorNumber(code), ProgramName() + ".Windows", APIErrorText(code));
}

void CheckAPIResult(std::int32_t result) {
    if (result != ERROR_SUCCESS) RaiseAPIError(result);
}

bool CreateRegKey(HKEY hive, const std::string& path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // A key that already exists is simply opened, so that counts as success too; the disposition
    // is not looked at.
    CheckAPIResult(RegCreateKeyExA(hive, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                   &key, &disposition));
    RegCloseKey(key);
    return true;
}

bool DeleteRegKey(HKEY hive, const std::string& path, bool quiet) {
    // SHDeleteKey removes the key together with its subkeys.
    LONG rc = SHDeleteKeyA(hive, path.c_str());
    if (rc == ERROR_SUCCESS) return true;
    // The VbError is not thrown here. It only carries the number and text to ReportError.
    if (!quiet) ReportError("Error in Deleting Registry String Key: ", VbError(ApiErrorNumber(rc), "", APIErrorText(rc)));
    return false;
}

bool DeleteRegValue(HKEY hive, const std::string& path, const std::string& name) {
    OpenKey key;
    CheckAPIResult(key.Open(hive, path, KEY_ALL_ACCESS));
    DWORD type = 0, size = 0;
    // Asks for type and size only, to raise an error for a missing value before the delete is
    // tried.
    CheckAPIResult(RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size));
    CheckAPIResult(RegDeleteValueA(key.get(), name.c_str()));
    return true;
}

bool GetRegKeyInfo(const std::string& path, HKEY hive, RegKeyInfo& info, bool quiet) {
    OpenKey key;
    try {
        // If the key cannot be opened this throws before info is touched, so the caller's record
        // keeps its old contents.
        CheckAPIResult(key.Open(hive, path, KEY_QUERY_VALUE));
        info.ClassName.assign(255, '\0');
        info.ClassNameLength = 0;
        info.Reserved = 0;
        info.MaxSubKeyLen = info.MaxClassLen = info.MaxValueNameLen = info.MaxValueLen = 0;
        info.SecurityDescriptor = 0;
        CheckAPIResult(RegQueryInfoKeyA(key.get(), info.ClassName.data(), &info.ClassNameLength, nullptr,
                                        &info.SubKeys, &info.MaxSubKeyLen, &info.MaxClassLen, &info.Values,
                                        &info.MaxValueNameLen, &info.MaxValueLen, &info.SecurityDescriptor,
                                        &info.LastWriteTime));
        return true;
    } catch (const VbError& e) {
        key.Close();
        if (!quiet) ReportError("Error in Getting RegItem: ", e);
        return false;
    }
}

std::string GetRegStr(const std::string& path, const std::string& name, HKEY hive, bool quiet,
                      const std::string& defaultText) {
    // The default text "error" has a special meaning: it asks for markers that name the failed
    // step. A quiet read whose open fails with code 2 returns "error:key:2", while any other
    // default is returned unchanged.
    const bool markers = defaultText == "error";
    OpenKey key;
    // A failed call: quiet gives the default or the marker, otherwise the error path.
    auto fail = [&](const char* marker, LONG rc) -> std::string {
        // This throws into the handler below, so the next line is reached only when quiet.
        if (!quiet) RaiseAPIError(rc);
        return markers ? marker + std::to_string(rc) : defaultText;
    };
    try {
        LONG rc = key.Open(hive, path, KEY_QUERY_VALUE);
        if (rc != ERROR_SUCCESS) return fail("error:key:", rc);
        DWORD type = 0, size = 0;
        // The first query passes no buffer and only learns the type and size. The second reads the
        // data.
        rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) return fail("error:item1:", rc);
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            if (!quiet) Report("Error in GetRegStr, Reg Type not String");
            return markers ? "error:Not String" : defaultText;
        }
        if (size == 0) return "";
        std::vector<char> buffer(size, '\0');
        // size goes in as the capacity and comes back as the bytes read. A failure at this second
        // step has its own marker, "error:item2:".
        rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc != ERROR_SUCCESS) return fail("error:item2:", rc);
        if (size == 0) return "";
        // Drops the terminator from the count. Unlike the by-index readers, this does not cut at
        // an earlier zero byte.
        return std::string(buffer.data(), size - 1);
    } catch (const VbError& e) {
        key.Close();
        if (quiet) return markers ? "error:" + std::to_string(e.Number()) : defaultText;
        // When not quiet, a failure is reported and gives an empty string, not the default text.
        ReportError("Error in Getting Registry String: ", e);
        return "";
    }
}

std::string GetRegItemNamebyItemNum(const std::string& path, std::int32_t index, HKEY hive, bool quiet,
                                    const std::string& defaultText) {
    // The final false selects the value's name; GetRegStrbyItemNum passes true to get its data.
    return ReadByIndex(path, index, hive, quiet, defaultText, "GetRegItemNamebyItemNum",
                       "Error in Getting Registry Item Name by Item Number: ", false);
}

std::string GetRegStrbyItemNum(const std::string& path, std::int32_t index, HKEY hive, bool quiet,
                               const std::string& defaultText) {
    return ReadByIndex(path, index, hive, quiet, defaultText, "GetRegStrbyItemNum",
                       "Error in Getting Registry String by Item Number: ", true);
}

std::string SetRegStr(const std::string& path, const std::string& name, const std::string& value, HKEY hive,
                      bool quiet) {
    OpenKey key;
    try {
        // Any failure to open leads to an attempt to create the key. CreateRegKey closes its own
        // handle, so the key must be opened again.
        if (key.Open(hive, path, KEY_ALL_ACCESS) != ERROR_SUCCESS) {
            CreateRegKey(hive, path);
            CheckAPIResult(key.Open(hive, path, KEY_ALL_ACCESS));
        }
        DWORD type = 0, size = 0;
        // An existing value of a non-string type is left untouched, and this refusal is not
        // reported. An expandable string is accepted but is written back as REG_SZ.
        if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type != REG_SZ && type != REG_EXPAND_SZ)
            return quiet ? "Error" : "";
        // The extra byte stores the terminator, which the readers above take off again.
        CheckAPIResult(RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>(value.size() + 1)));
        return value;
    } catch (const VbError& e) {
        key.Close();
        if (quiet) return "Error";
        ReportError("Error in Setting Registry String: ", e);
        return "";
    }
}

}  // namespace tabrelle
