/*
 * Puts integers into patterns from language files by looking only for the two characters "%d", so
 * no format string reaches printf; FormatCaption converts a QString pattern through std::string.
 */
#include "ui/TextFormat.h"

namespace ui {

std::string FormatDecimals(std::string_view Pattern, std::initializer_list<std::int64_t> Values) {
    std::string out;
    out.reserve(Pattern.size() + 8 * Values.size());
    auto next = Values.begin();
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        // A lone '%' and any unused values are left alone: "%d%" with {5, 6} gives "5%".
        if (Pattern[i] == '%' && i + 1 < Pattern.size() && Pattern[i + 1] == 'd' && next != Values.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += Pattern[i];
        }
    }
    return out;
}

QString FormatCaption(const QString& Pattern, std::initializer_list<std::int64_t> Values) {
    return QString::fromStdString(FormatDecimals(Pattern.toStdString(), Values));
}

}  // namespace ui
