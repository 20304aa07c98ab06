#pragma once
// A sentence the program writes itself about a failure, kept as which
// sentence it is and what fills it, so that the operator program can show it
// in the window's language while logs and error texts keep the wording
// below. A sentence's places are "%1" to "%9"; a translation may put them in
// any order. The system's reason (strerror) is never translated.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// One sentence: the name its translations are kept under, and its wording.
struct MessageText {
    const char* Name;
    const char* Wording;
};

// A unit's sentences are written once, as the rows of one table macro,
// Sentence(Identifier, "msgName", "Wording") each. PLATFORM_TEXT_SENTENCES
// turns the table into one constant per row and into `Messages`, the list a
// tab keeps a translation of each entry of, so that no sentence can be left
// out of the list (it would fall back to its wording in every language).
#define PLATFORM_TEXT_SENTENCE_CONSTANT(Identifier, Name, Wording) \
    inline constexpr ::platform::text::MessageText Identifier{Name, Wording};
#define PLATFORM_TEXT_SENTENCE_ADDRESS(Identifier, Name, Wording) &Identifier,
#define PLATFORM_TEXT_SENTENCES(Table)     \
    Table(PLATFORM_TEXT_SENTENCE_CONSTANT) \
    inline constexpr std::array Messages{Table(PLATFORM_TEXT_SENTENCE_ADDRESS)};

// Replaces "%1" to "%9" by the matching argument; a place without an argument
// and every other '%' stay as they are, so any text is a safe pattern.
std::string FillPlaces(std::string_view Pattern, const std::vector<std::string>& Args);

struct Message {
    // What the sentence is about, written before it with ": " (an entry of
    // a list, for example); nullptr when it stands alone.
    const MessageText* Subject = nullptr;
    std::vector<std::string> SubjectArgs;
    const MessageText* Text = nullptr;  // nullptr: no failure
    std::vector<std::string> Args;
    std::string System;  // the system's message, added after ": "

    bool Empty() const { return Text == nullptr; }
    // The whole text with each sentence's wording taken from Wording.
    std::string Render(const std::function<std::string(const MessageText&)>& Wording) const;
    // The whole text in the program's own wording; "" when Empty.
    std::string English() const;
};

Message MakeMessage(const MessageText& Text, std::vector<std::string> Args = {});
// The sentence followed by the system's message for Err.
Message SystemMessage(const MessageText& Text, std::vector<std::string> Args, int Err);

}  // namespace platform::text
