// printf-style text appended to a string, whole however long it is.
#pragma once

#include <string>

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void appendf(std::string& out, const char* format, ...);
