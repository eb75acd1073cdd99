/*
 * Checks the header parser on blocks it accepts and on ones it must refuse whole.
 */
#include "platform/webkit/headers.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtraHeaders, AcceptsWellFormedBlocks) {
    webbrowser::HeaderList h;
    // Spaces around a value are trimmed and the one inside stays; the empty line at the end adds
    // no pair.
    ASSERT_TRUE(webbrowser::ParseExtraHeaders("Referer: http://a/\r\nX-Test:  one two \r\n\r\n", &h));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0], (std::pair<std::string, std::string>{"Referer", "http://a/"}));
    EXPECT_EQ(h[1], (std::pair<std::string, std::string>{"X-Test", "one two"}));
    ASSERT_TRUE(webbrowser::ParseExtraHeaders("", &h));
    EXPECT_TRUE(h.empty());
}

TEST(ExtraHeaders, RefusesInjectionAndMalformedLines) {
    const char* bad[] = {
        "X-A: one\rSet-Cookie: x=1\r\n",   // bare CR inside a value
        "X-A: one\nHost: evil\r\n",         // bare LF
        "X A: one\r\n",                     // space in the name
        "no colon here\r\n",
        ": empty name\r\n",
        "X-A: nul\x01value\r\n",
    };
    for (const char* b : bad) {
        // The list starts with one pair, so a refused block that cleared or extended it would
        // show.
        webbrowser::HeaderList h{{"keep", "me"}};
        EXPECT_FALSE(webbrowser::ParseExtraHeaders(b, &h)) << b;
        EXPECT_EQ(h.size(), 1u) << "output untouched on failure";
    }
}

}  // namespace
