#pragma once
// How the stand-ins of functions not built yet write down their calls, for
// the tests that follow what the program did through them.

#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/BoundedLog.h"

// One call as a stand-in writes it down: "name(a,b,...)".
std::string Stand_In_Call(const char* name, std::initializer_list<int> arguments);

// Calls each stand-in record keeps, newest last; a record made after a
// change of the limit keeps that many. The programs set 0: nothing in them
// reads the records.
extern std::size_t Stand_In_Record_Limit;
using StandInRecord = platform::BoundedLog<std::string>;
