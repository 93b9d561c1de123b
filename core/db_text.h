#pragma once
// The escaping of stored item text: an apostrophe is stored as "#039". The form is
// kept so that files written by earlier versions read back the same.

#include <string>

namespace korvi {

std::string EscapeDBText(const std::string& s);
// Decodes "#" followed by three ASCII digits, left to right in one pass; any other "#"
// stays as it is.
std::string UnescapeDBText(const std::string& s);

} // namespace korvi
