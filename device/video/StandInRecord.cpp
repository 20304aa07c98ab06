/*
 * Formats one call as its name and comma-joined arguments, e.g. f(1,-2), or g() with none; the
 * record limit starts at 4096.
 */
#include "device/video/StandInRecord.h"

std::size_t Stand_In_Record_Limit = 4096;

std::string Stand_In_Call(const char* name, std::initializer_list<int> arguments) {
    std::string call = std::string(name) + "(";
    bool first = true;
    for (int argument : arguments) {
        if (!first) call += ",";
        call += std::to_string(argument);
        first = false;
    }
    return call + ")";
}
