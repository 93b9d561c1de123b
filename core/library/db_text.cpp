#include "core/library/db_text.h"

#include "platform/ascii.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace korvi {

std::string EscapeDBText(std::string_view s)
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

void UnescapeDBTextInto(std::string_view s, std::string& out)
{
    // Most texts hold no "#": they are copied whole, and the rest from the first one on.
    std::size_t i = s.find('#');
    if (i == std::string_view::npos) {
        out.assign(s);
        return;
    }
    out.clear();
    out.reserve(s.size());
    out.append(s.substr(0, i));
    for (; i < s.size(); ++i) {
        if (s[i] == '#' && i + 3 < s.size() && isDigit(s[i + 1]) && isDigit(s[i + 2]) &&
            isDigit(s[i + 3])) {
            unsigned code = (s[i + 1] - '0') * 100u + (s[i + 2] - '0') * 10u + (s[i + 3] - '0');
            // Codes are characters of the old single-byte code page; 0 would cut the text.
            if (code != 0) {
                platform::AppendUtf8(out, code);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
}

std::string UnescapeDBText(std::string_view s)
{
    std::string out;
    UnescapeDBTextInto(s, out);
    return out;
}

namespace {

// The length of the sequence at `i` that an XML 1.0 document cannot hold, or 0.
std::size_t unsafeAt(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return 1;
    if (c == 0xED && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0)
        return 3; // a surrogate half, U+D800 to U+DFFF
    if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE)
        return 3; // U+FFFE or U+FFFF
    return 0;
}

// The bytes that may begin a sequence an XML 1.0 document cannot hold.
constexpr std::array<bool, 256> kUnsafeLead = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = c != '\t' && c != '\n' && c != '\r';
    t[0xED] = t[0xEF] = true;
    return t;
}();

} // namespace

std::string XmlSafeText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::size_t n = unsafeAt(s, i)) {
            i += n - 1;
            continue;
        }
        out += s[i];
    }
    return out;
}

bool IsXmlSafeText(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (kUnsafeLead[static_cast<unsigned char>(s[i])] && unsafeAt(s, i))
            return false;
    return true;
}

namespace {

// The bytes that may need a value to be escaped or cleaned before it is stored.
constexpr std::array<bool, 256> kStoreCheck = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = true;
    t['\''] = t['#'] = t[0xED] = t[0xEF] = true;
    return t;
}();

} // namespace

std::string_view StoredFormOf(std::string_view s, std::string& buffer)
{
    // Most values hold nothing to drop or escape: they are stored as they are.
    for (char ch : s) {
        if (kStoreCheck[static_cast<unsigned char>(ch)]) {
            buffer = EscapeDBText(XmlSafeText(s));
            return buffer;
        }
    }
    return s;
}

std::string FormatSingle(float value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    if (e != std::string::npos)
        s[e] = 'E';
    return s;
}

std::optional<double> ParseStoredNumber(const std::string& text)
{
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    t = std::string(platform::Trim(t, " "));
    if (t.empty())
        return std::nullopt;
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return std::nullopt;
    return v;
}

} // namespace korvi
