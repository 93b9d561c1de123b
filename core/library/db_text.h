#pragma once
// The text forms of db.xml. The escaping of stored item text: an apostrophe is stored
// as "#039" and a "#" as "#035", so every text reads back exactly as it was set. Files
// written by earlier versions, which escaped only the apostrophe, read back the same.
// And the stored number format, "." as decimal sign and single precision.

#include <optional>
#include <string>
#include <string_view>

namespace korvi {

std::string EscapeDBText(std::string_view s);
// Decodes "#" followed by three ASCII digits, left to right in one pass; any other "#"
// stays as it is.
std::string UnescapeDBText(std::string_view s);
// The same, written into `out` (which it replaces), so a caller can reuse one buffer.
void UnescapeDBTextInto(std::string_view s, std::string& out);
// The text without the characters an XML 1.0 document cannot hold: the control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and
// UTF-16 surrogate halves.
std::string XmlSafeText(std::string_view s);
// True when XmlSafeText would keep every character.
bool IsXmlSafeText(std::string_view s);
// The stored form of a value the program sets: XmlSafeText, then EscapeDBText. Returns
// `s` itself when nothing changes, else the changed text kept in `buffer`.
std::string_view StoredFormOf(std::string_view s, std::string& buffer);

// A single-precision number as stored: up to seven significant digits, exponent form
// from 10 000 000 on ("1.234568E+08"), always with "." as decimal sign.
std::string FormatSingle(float value);
// Reads a stored number back, accepting "," as decimal sign too.
std::optional<double> ParseStoredNumber(const std::string& text);

} // namespace korvi
