#pragma once
// What every harness checks beyond "no crash": a failed check aborts, so that libFuzzer
// (and the corpus runner) report the input.

#include "platform/text.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvi::fuzz {

inline void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Text handed to the rest of the program is always valid UTF-8.
inline void CheckText(const std::string& text, const char* what)
{
    Check(platform::IsValidUtf8(
              platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
          what);
}

// A temporary folder for harnesses that work on files, removed when the process ends.
inline const std::filesystem::path& WorkDir()
{
    static const test::TempDir dir;
    return dir.path();
}

} // namespace korvi::fuzz
