#pragma once
// Captions from language files can serve as patterns ("Use Time %d:%d:%d").
// They are outside input, so they are never handed to printf: only "%d" is
// replaced, by the values in order, and every other text stays as it is.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ui {

// Replaces the first "%d" by the first value, the next by the next, and so
// on; a "%d" without a value left stays as it is, and so does any other '%'.
std::string FormatDecimals(std::string_view Pattern, std::initializer_list<std::int64_t> Values);
// The same for a caption of a form.
QString FormatCaption(const QString& Pattern, std::initializer_list<std::int64_t> Values);

}  // namespace ui
