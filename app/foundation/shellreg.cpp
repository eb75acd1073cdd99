/*
 * Points the shell's open commands and the desktop's default browser at this program.
 * AddHtmlFileVerb drives the full pass: it sets the program's own verb on htmlfile, then
 * MakeDefaultBrowser walks a table of classes through Modify_Browser_Registry_HTMLFile_Entries,
 * and last comes the desktop's own setting. With checkOnly the pass mostly reports. A false result
 * means something was not right when looked at, even if the same call has just corrected it.
 * checkRegistryforAppEntry and DisableIEAssociationCheck stand apart from that pass.
 */
#include "app/foundation/shellreg.h"

#include <algorithm>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "platform/asciitext.h"
#include "platform/shell/assoc.h"
#include "platform/shell/shell.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

std::string ReadDefault(const std::string& path, const std::string& def) {
    // The empty value name addresses the key's default value. Callers choose def so that they can
    // recognise a missing value: "" in most places, "error" for the class commands.
    return GetRegStr(path, "", HKEY_CLASSES_ROOT, true, def);
}

struct BrowserClass {
    // Key below HKEY_CLASSES_ROOT, without the "\\command" or "\\ddeexec" part that is appended
    // later.
    const char* path;
    // True leaves the class alone when its command belongs to a program other than Internet
    // Explorer.
    bool onlyReplaceIE;
    // False still has the entry corrected, but keeps it out of MakeDefaultBrowser's result.
    bool counted;
};

// Web and HTML classes are taken over from whatever program holds them; from pjpegfile on, only
// from Internet Explorer, so a user's image viewer keeps its files. The opennew verb is the one
// entry that is not counted.
constexpr BrowserClass kClasses[] = {
    {"htmlfile\\shell\\open", false, true},       {"htmlfile\\shell\\opennew", false, false},
    {"http\\shell\\open", false, true},           {"https\\shell\\open", false, true},
    {"file\\shell\\open", false, true},           {"InternetShortcut\\shell\\open", false, true},
    {"ftp\\shell\\open", false, true},            {"gopher\\shell\\open", false, true},
    {"mhtmlfile\\shell\\open", false, true},      {"xmlfile\\shell\\open", false, true},
    {"xslfile\\shell\\open", false, true},        {"pjpegfile\\shell\\open", true, true},
    {"xbmfile\\shell\\open", true, true},         {"giffile\\shell\\open", true, true},
    {"jpegfile\\shell\\open", true, true},        {"pngfile\\shell\\open", true, true},
    {"SHCmdFile\\shell\\open", true, true},
};

// Makes a default value what it should be: a wrong one is always corrected,
// a missing one is written only when writing is allowed. False when it was not right.
bool EnsureDefault(const std::string& path, const std::string& want, bool checkOnly) {
    // A missing value and an empty one both read as "" and are treated alike below.
    const std::string have = ReadDefault(path, "");
    if (have == want) return true;
    if (!have.empty() || !checkOnly) SetRegStr(path, "", want, HKEY_CLASSES_ROOT, true);
    return false;
}

}  // namespace

// Both parts are quoted so that spaces in the folder or document survive. With a folder of /opt/my
// apps the result is "/opt/my apps/Tabrelle" "%1". Comparisons elsewhere are exact, so any change
// here makes entries already written count as wrong.
std::string ProgramCommand() { return "\"" + shell::ProgramFolder() + "/Tabrelle\" \"%1\""; }

std::string ProgramPath() { return shell::ProgramFolder() + "/Tabrelle"; }

void checkRegistryforAppEntry() {
    try {
        const std::string path = "Tabrelle\\shell\\open\\command";
        // Written before the desktop entry, so the command is in place even when that second step
        // fails.
        if (ReadDefault(path, "") != ProgramCommand()) SetRegStr(path, "", ProgramCommand(), HKEY_CLASSES_ROOT, false);
        // The desktop knows programs by their desktop entries: ours names this program.
        std::string why;
        // The throw only reaches the handler below, which gives a failed desktop entry the same
        // message box as any other error; nothing propagates to the caller.
        if (!shell::EnsureBrowserDesktopEntry(ProgramPath(), &why)) throw VbError(75, "Tabrelle", why);
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("checkRegistryforAppEntry Module Error #: " + std::to_string(e.number) + "\r\n, " + e.description,
                    true, false);
    }
}

// A failed step is remembered and does not stop the later ones. When the program starts closing,
// the result gathered so far is returned, so true may then cover only the steps that ran.
bool AddHtmlFileVerb(bool checkOnly) {
    bool result = true;
    if (Flags.AppClosing) return result;
    if (!EnsureDefault("htmlfile\\shell\\Tabrelle", "Tabrelle", checkOnly)) result = false;
    if (!EnsureDefault("htmlfile\\shell\\Tabrelle\\command", ProgramCommand(), checkOnly)) result = false;
    if (Flags.AppClosing) return result;
    if (!MakeDefaultBrowser(checkOnly)) result = false;
    if (Flags.AppClosing) return result;
    // The desktop's own default browser (web addresses and HTML files).
    if (checkOnly) {
        if (!shell::IsDefaultBrowser()) result = false;
    } else {
        std::string why;
        // The desktop entry has to exist before it can be named as default, and the short circuit
        // skips the second call if the first fails. Either one leaves its reason in why.
        if (!shell::EnsureBrowserDesktopEntry(ProgramPath(), &why) || !shell::SetDefaultBrowser(&why)) {
            popUpMsgBox("AddHtmlFileVerb: Tabrelle could not be made the desktop's default browser.\r\n" + why, true,
                        false);
            result = false;
        }
    }
    return result;
}

bool MakeDefaultBrowser(bool checkOnly) {
    bool result = true;
    for (const auto& c : kClasses) {
        if (Flags.AppClosing) return result;
        // Passes quiet as true, so a DDE key that cannot be removed shows no box for each class.
        const bool ok = Modify_Browser_Registry_HTMLFile_Entries(c.path, checkOnly, true, c.onlyReplaceIE);
        if (c.counted && !ok) result = false;
    }
    return result;
}

bool Modify_Browser_Registry_HTMLFile_Entries(const std::string& classPath, bool checkOnly, bool quiet,
                                              bool onlyReplaceIE) {
    bool result = true;
    // A missing command reads as "error", which the next test skips: a class without an open
    // command is not given one.
    const std::string command = ReadDefault(classPath + "\\command", "error");
    if (platform::AsciiLower(command).find("error") == std::string::npos && command != ProgramCommand()) {
        // Leaves before the DDE part, so the other program's entry stays whole. For giffile, a
        // command of "viewer %1" returns true untouched, while one naming IEXPLORE.EXE matches in
        // lower case and is replaced.
        if (onlyReplaceIE && platform::AsciiLower(command).find("iexplore.exe") == std::string::npos) return true;
        result = false;
        if (!checkOnly) SetRegStr(classPath + "\\command", "", ProgramCommand(), HKEY_CLASSES_ROOT, true);
    }
    // A ddeexec key can make the shell talk to a running program over DDE instead of relying on
    // the command, so it has to go even when the command is already ours. Its own default value
    // may be empty, hence the second look at the application subkey.
    std::string dde = ReadDefault(classPath + "\\ddeexec", "");
    if (dde.empty()) dde = ReadDefault(classPath + "\\ddeexec\\application", "");
    if (!dde.empty()) {
        result = false;
        if (!checkOnly && !DeleteRegKey(HKEY_CLASSES_ROOT, classPath + "\\ddeexec", false) && !quiet)
            popUpMsgBox("Error in Modify_Browser_Registry_HTMLFile_Entries: removing DDE key for " + classPath, true,
                        false);
    }
    return result;
}

void DisableIEAssociationCheck() {
    // Set for the machine and for the user, so that Internet Explorer does not ask to become the
    // default browser again.
    SetRegStr("Software\\Microsoft\\Internet Explorer\\Main", "Check_Associations", "No", HKEY_LOCAL_MACHINE, true);
    SetRegStr("Software\\Microsoft\\Internet Explorer\\Main", "Check_Associations", "No", HKEY_CURRENT_USER, true);
}

}  // namespace tabrelle
