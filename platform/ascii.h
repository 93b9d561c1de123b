#pragma once
// ASCII-only letter case and blanks: names in INI files, on FAT volumes, in tags and
// in file extensions are compared this way, whatever the locale.

#include <string>
#include <string_view>

namespace korvi::platform {

inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ToLowerAscii(std::string s)
{
    for (char& c : s)
        c = LowerAscii(c);
    return s;
}

inline std::string ToUpperAscii(std::string s)
{
    for (char& c : s)
        c = UpperAscii(c);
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

// `s` without the leading and trailing characters found in `blanks`.
inline std::string_view Trim(std::string_view s, std::string_view blanks = " \t\r\n\f\v")
{
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

} // namespace korvi::platform
