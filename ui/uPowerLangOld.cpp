#include "ui/uPowerLang.h"

namespace ui {

std::unique_ptr<TLangEngine> CreateOlderLangEngine(TLanguageVersion) { return nullptr; }

}  // namespace ui
