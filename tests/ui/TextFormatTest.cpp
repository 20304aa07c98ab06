#include <gtest/gtest.h>

#include "ui/TextFormat.h"

namespace {

TEST(TextFormatTest, OnlyDecimalPlaceholdersAreFilled) {
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"Use Time %d:%d:%d", "Use Time 1:2:3"},
        {"%s %n %x %%d", "%s %n %x %1"},       // other sequences are text
        {"%d %d %d %d", "1 2 3 %d"},           // more places than values
        {"%d", "1"},
        {"100%", "100%"},                      // a lone percent at the end
        {"", ""},
        {"用时 %d 分", "用时 1 分"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::FormatDecimals(c.pattern, {1, 2, 3}), c.expected) << c.pattern;
}

TEST(TextFormatTest, NegativeAndLargeValues) {
    EXPECT_EQ(ui::FormatDecimals("%d/%d", {-5, 9000000000LL}), "-5/9000000000");
}

}  // namespace
