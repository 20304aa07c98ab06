/*
 * Tests FillPlaces, which puts arguments into the numbered places of a pattern, and Message, which
 * joins a subject sentence, a main sentence and a system error reason with colons.
 */
#include "platform/text/Message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using platform::text::FillPlaces;

// A translated pattern is outside input: whatever it holds, only "%1" to
// "%9" with an argument are replaced.
TEST(MessageTest, OnlyPlacesWithAnArgumentAreFilled) {
    struct Case {
        const char* pattern;
        std::vector<std::string> args;
        const char* filled;
    };
    // '%10' gives 'a0' because a place takes one digit only; '%1' filled with '%1%2' stays '%1%2',
    // so inserted text is not scanned again.
    const Case cases[] = {
        {"Part %1: body of %2 bytes", {"3", "100"}, "Part 3: body of 100 bytes"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1 and %3", {"a"}, "a and %3"},
        {"%s %d %n %0 %% 100%", {"a"}, "%s %d %n %0 %% 100%"},
        {"%10", {"a"}, "a0"},
        {"%1", {"%1%2"}, "%1%2"},
        {"", {"a"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FillPlaces(c.pattern, c.args), c.filled);
    }
}

constexpr platform::text::MessageText Entry{"msgEntry", "Entry %1"};
constexpr platform::text::MessageText Open{"msgOpen", "cannot open %1"};

TEST(MessageTest, SubjectSentenceAndSystemReasonJoinWithColons) {
    platform::text::Message m = platform::text::SystemMessage(Open, {"a.bin"}, ENOENT);
    m.Subject = &Entry;
    m.SubjectArgs = {"2"};
    EXPECT_EQ(m.English(), "Entry 2: cannot open a.bin: No such file or directory");
    // Render takes a lookup from MessageText to pattern; here each pattern becomes its Name plus
    // '(%1)', which shows which arguments reach which sentence while the system reason stays as it
    // is.
    const auto other = [](const platform::text::MessageText& text) { return std::string(text.Name) + "(%1)"; };
    EXPECT_EQ(m.Render(other), "msgEntry(2): msgOpen(a.bin): No such file or directory");
    EXPECT_EQ(platform::text::Message().English(), "");
}

}  // namespace
