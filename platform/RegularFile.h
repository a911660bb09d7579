// The one way the platform layer opens a file for reading: regular files only, and never an
// open that could block (a FIFO without a writer, a device).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

#if !defined(_WIN32)
// A descriptor of the regular file at path, and its size; -1 for anything else.
int openRegularForReading(const std::string& path, uint64_t& size);
#else
// An unbuffered stream on the regular file at path, and its size; nullptr for anything else.
FILE* openRegularStream(const std::string& path, uint64_t& size);
#endif

}  // namespace platform
