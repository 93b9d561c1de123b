#include "core/db_text.h"

#include "platform/text.h"

namespace korvi {

std::string EscapeDBText(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\'')
            out += "#039";
        else
            out += c;
    }
    return out;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string UnescapeDBText(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '#' && i + 3 < s.size() && isDigit(s[i + 1]) && isDigit(s[i + 2]) &&
            isDigit(s[i + 3])) {
            unsigned code = (s[i + 1] - '0') * 100u + (s[i + 2] - '0') * 10u + (s[i + 3] - '0');
            // Codes are characters of the old single-byte code page; 0 would cut the text.
            if (code != 0) {
                AppendUtf8(out, code);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace korvi
