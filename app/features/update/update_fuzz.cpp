// Server text through the token reader, the bracket step and the patch entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/features/update/update_rules.h"

using namespace tabrelle::update;

// Feeds arbitrary bytes through the parsers and traps when a result breaks a promise the update
// code relies on. Results cast to void are tested just for crashes, exceptions and sanitizer
// reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string name;
    if (PageNameFromBrackets(text, name) == Bracket::Found && name.find(']') != std::string::npos)
        __builtin_trap();
    for (const char* token : {"VTBL3=", "VTBL_M3=", "VTBL_N3=", "VTBL_C2.0.4=", "VTBL_A3="}) {
        std::string value;
        if (!GetTokenValue(text, token, value)) continue;
        // GetTokenValue starts looking for '<' one character past the token, so a found value
        // holds at least one character, copied with its case unchanged.
        if (value.empty() || text.find(value) == std::string::npos) __builtin_trap();
        (void)ParseVersion(value);
        std::vector<PatchEntry> entries;
        if (SplitPatchEntries(value, entries)) {
            for (const PatchEntry& e : entries) {
                (void)PatchSize(e.sizeText);
                if (IsPlainFileName(e.fileName) &&
                    (e.fileName.find('/') != std::string::npos || e.fileName.find("..") != std::string::npos))
                    __builtin_trap();
            }
        }
        (void)SplitCommandLine(value);
    }
    // Needs no starting value, because GetStatusCode sets it to 0 first.
    std::int16_t code;
    (void)GetStatusCode(text, code);
    return 0;
}
