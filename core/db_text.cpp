/*
 * Converts item text to and from its stored form, and removes from UTF-8 text the characters XML
 * cannot hold. Escaping marks every literal "#", so any "#" plus three digits in stored text is an
 * escape.
 */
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
        else if (c == '#')
            out += "#035";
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
        // Example: "#1" is stored as "#0351", and reads back as "#" then "1". A "#12" at the end
        // has too few digits and is copied as it is.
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

std::string XmlSafeText(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            continue;
        // Bytes 0xED then 0xA0 to 0xBF begin the UTF-8 form of a surrogate. All three bytes are
        // dropped, but only when all three are present.
        if (c == 0xED && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
            i += 2; // a surrogate half, U+D800 to U+DFFF
            continue;
        }
        // Masking off the low bit makes the third byte match both 0xBE and 0xBF.
        if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
            i += 2; // U+FFFE or U+FFFF
            continue;
        }
        out += s[i];
    }
    return out;
}

} // namespace korvi
