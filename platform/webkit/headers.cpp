/*
 * Splits a block at each CR LF, checks the name and value of every line that is not empty, and
 * collects the pairs in order, duplicates included. They go to a local list first, so the caller's
 * list changes only when the whole block is valid; an empty block is valid and gives an empty
 * list.
 */
#include "platform/webkit/headers.h"

namespace webbrowser {
namespace {

bool IsTokenChar(unsigned char c) {
    if (c <= 32 || c >= 127) return false;
    static const std::string separators = "()<>@,;:\\\"/[]?={}";
    return separators.find(static_cast<char>(c)) == std::string::npos;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

bool ParseExtraHeaders(const std::string& block, HeaderList* out) {
    HeaderList result;
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find("\r\n", pos);
        std::string line = block.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? block.size() : end + 2;
        if (line.empty()) continue;
        // The split took out the CR LF pairs, so a CR or LF still here stands alone.
        if (line.find_first_of("\r\n") != std::string::npos) return false;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return false;
        std::string name = line.substr(0, colon);
        for (unsigned char c : name)
            if (!IsTokenChar(c)) return false;
        std::string value = Trim(line.substr(colon + 1));
        // Bytes from 127 up pass, so a value may hold UTF-8.
        for (unsigned char c : value)
            if (c < 32 && c != '\t') return false;
        result.emplace_back(std::move(name), std::move(value));
    }
    *out = std::move(result);
    return true;
}

}  // namespace webbrowser
