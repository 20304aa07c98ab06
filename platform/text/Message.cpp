/*
 * Turns sentence templates into text: FillPlaces puts arguments into places, Render joins subject,
 * sentence and system reason with ": ", taking each wording from the given function, and English
 * uses each sentence's own wording.
 */
#include "platform/text/Message.h"

#include "platform/SystemError.h"

#include <utility>

namespace platform::text {

std::string FillPlaces(std::string_view Pattern, const std::vector<std::string>& Args) {
    std::string out;
    out.reserve(Pattern.size());
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        // Example: "%2 of %1" with {"a","b"} gives "b of a"; "%3" with two arguments and "%0" are
        // copied as they are, and "%10" is argument one followed by "0".
        if (Pattern[i] == '%' && i + 1 < Pattern.size() && Pattern[i + 1] >= '1' && Pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(Pattern[i + 1] - '1');
            if (index < Args.size()) {
                out += Args[index];
                ++i;
                continue;
            }
        }
        out += Pattern[i];
    }
    return out;
}

std::string Message::Render(const std::function<std::string(const MessageText&)>& Wording) const {
    if (Empty()) return {};
    std::string out;
    // The subject's places are filled from SubjectArgs, separately from the sentence's own Args.
    if (Subject != nullptr) out = FillPlaces(Wording(*Subject), SubjectArgs) + ": ";
    out += FillPlaces(Wording(*Text), Args);
    if (!System.empty()) out += ": " + System;
    return out;
}

std::string Message::English() const {
    return Render([](const MessageText& text) { return std::string(text.Wording); });
}

Message MakeMessage(const MessageText& Text, std::vector<std::string> Args) {
    Message m;
    m.Text = &Text;
    m.Args = std::move(Args);
    return m;
}

Message SystemMessage(const MessageText& Text, std::vector<std::string> Args, int Err) {
    Message m = MakeMessage(Text, std::move(Args));
    m.System = SystemReason(Err);
    return m;
}

}  // namespace platform::text
