#include "app/dialogs/sourceview/sourcefind.h"

#include <gtest/gtest.h>

namespace tabrelle::sourceview {
namespace {

TEST(SourceFind, FindsByCharactersWithItsOptions) {
    struct Case {
        const char* text;
        const char* needle;
        std::int32_t start;
        int options;
        std::int32_t want;
    };
    const Case cases[] = {
        {"Hello hello", "hello", -99, 0, 0},                        // case ignored
        {"Hello hello", "hello", -1, kFindMatchCase, 6},             // case kept
        {"cat concat cat", "cat", 1, kFindWholeWord, 11},            // whole word skips "concat"
        {"cat concat", "cat", 1, 0, 7},                              // start past a match
        {"abc", "x", 0, 0, -1},                                      // miss
        {"abc", "c", 3, 0, -1},                                      // start at the end: no wrap
        {"d\xc3\xa9j\xc3\xa0 vu", "vu", 0, 0, 5},                    // after non-ASCII, in characters
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", 0, 0, 0},        // case folding beyond ASCII
        {"a_cat cat", "cat", 0, kFindWholeWord, 6},                  // '_' is part of a word
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInText(c.text, c.needle, c.start, c.options), c.want) << c.text << " / " << c.needle;
}

TEST(SourceFind, CharacterAndByteOffsetsConvertBothWays) {
    const std::string t = "d\xc3\xa9j\xc3\xa0 vu";
    EXPECT_EQ(CharsToBytes(t, 5), 7u);
    EXPECT_EQ(BytesToChars(t, 7), 5);
    EXPECT_EQ(CharsToBytes(t, 99), t.size());
}

TEST(SourceFind, EachSearchStepsOnAndAMissStartsOver) {
    FindValues v;
    v.findString = "ab";
    const std::string text = "ab ab";
    FindOutcome o = RunFind(v, text);
    EXPECT_EQ(o.position, 0);
    EXPECT_EQ(o.buttonCaption, "Find Next");
    EXPECT_TRUE(o.findAgainEnabled && o.select && !o.beep);
    EXPECT_EQ(v.findStart, 2);
    EXPECT_EQ(RunFind(v, text).position, 3);
    o = RunFind(v, text);
    EXPECT_EQ(o.position, -1);
    EXPECT_EQ(o.buttonCaption, "Find");
    EXPECT_TRUE(o.beep);
    EXPECT_FALSE(o.findAgainEnabled);
    EXPECT_EQ(v.findStart, 0) << "the next search starts at the beginning";
    v.noHighlight = true;
    o = RunFind(v, text);
    EXPECT_EQ(o.position, 0);
    EXPECT_FALSE(o.select);
    // An empty search text makes no search and counts as found at 0.
    FindValues empty;
    o = RunFind(empty, text);
    EXPECT_EQ(o.position, 0);
    EXPECT_EQ(o.buttonCaption, "Find Next");
    EXPECT_FALSE(o.select);
}

}  // namespace
}  // namespace tabrelle::sourceview

#include "app/dialogs/sourceview/rawdecode.h"

namespace tabrelle::sourceview {
namespace {

TEST(RawSourceDecoding, UsesUtf16OnlyWhenItLooksSoElseTheDocumentsCharacterSet) {
    using B = std::vector<std::uint8_t>;
    struct Case {
        B bytes;
        const char* charset;
        std::string want;
    };
    const Case cases[] = {
        {B{'<', 0, 'h', 0}, "", "<h"},                      // UTF-16LE
        {B{'<', 0, 'h', 0, 'i'}, "", "<h"},                 // odd last byte not read past
        {B{0xC3, 0xA9}, "UTF-8", "\xc3\xa9"},                // UTF-8 "é"
        {B{0xE9}, "ISO-8859-1", "\xc3\xa9"},                 // ISO-8859-1 "é"
        {B{0xE9}, "", "\xc3\xa9"},                           // no charset: Windows-1252
        {B{0x80}, "no-such-charset", "\xe2\x82\xac"},        // unknown charset: Windows-1252
        {B{'a'}, "", "a"},                                   // one byte is never UTF-16
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeRawSource(c.bytes, c.charset), c.want) << c.charset;
}

}  // namespace
}  // namespace tabrelle::sourceview
