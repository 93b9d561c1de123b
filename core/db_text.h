#pragma once
// The escaping of stored item text: an apostrophe is stored as "#039" and a "#" as
// "#035", so every text reads back exactly as it was set. Files written by earlier
// versions, which escaped only the apostrophe, read back the same.

#include <string>

namespace korvi {

std::string EscapeDBText(const std::string& s);
// Decodes "#" followed by three ASCII digits, left to right in one pass; any other "#"
// stays as it is.
std::string UnescapeDBText(const std::string& s);
// The text without the characters an XML 1.0 document cannot hold: the control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and
// UTF-16 surrogate halves.
std::string XmlSafeText(const std::string& s);

} // namespace korvi
