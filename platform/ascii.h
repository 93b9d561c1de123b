#pragma once
// ASCII-only letter case: names in INI files, on FAT volumes and in file extensions
// are compared this way, whatever the locale.

#include <string>
#include <string_view>

namespace korvi::platform {

inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ToLowerAscii(std::string s)
{
    for (char& c : s)
        c = LowerAscii(c);
    return s;
}

inline bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace korvi::platform
