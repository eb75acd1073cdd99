/*
 * Runs one table of typed texts through the rule: ties, both range ends and texts that are no
 * number.
 */
#include <gtest/gtest.h>

#include "app/dialogs/jpegquality/jpegquality_rules.h"

using tabrelle::jpegquality::AcceptedQuality;

TEST(JpegQualityRule, TypedTexts) {
    const struct {
        const char* text;
        int expected;  // 0: refused
    } table[] = {
        {"1", 1},       {"100", 100},  {"75", 75},   {" 42 ", 42}, {"50.5", 50},  {"51.5", 52}, {"0.5", 0},
        {"1.5", 2},     {"100.4", 100}, {"100.5", 100}, {"100.6", 0}, {"0", 0},   {"101", 0},   {"-5", 0},
        {"abc", 0},     {"", 0},       {"12abc", 0}, {"1e2", 100}, {"1e300", 0}, {"nan", 0},   {"inf", 0},
    };
    for (const auto& row : table) {
        // Names the row's text in a failure, as the rows share the same two checks.
        SCOPED_TRACE(row.text);
        const auto got = AcceptedQuality(row.text);
        // 0 can mark a refusal because the lowest accepted quality is 1.
        if (row.expected == 0)
            EXPECT_FALSE(got.has_value());
        else
            EXPECT_EQ(row.expected, got.value_or(-1));
    }
}
