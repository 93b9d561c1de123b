#pragma once
// The converter for the library file of earlier versions, db.txt, into db.xml.
//
// db.txt is Windows-1252 text, one entry per line: "[name]" opens a section (a number
// opens an item, any other name a section of that name), every other line is
// "key=value". Items become `dbitem` elements, the other sections elements of their
// name, in file order after an empty `saves`.

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

class Database;

// Where the converter reports the lines it skips: (message, category).
using ConvertLogFn = std::function<void(const std::string& message, const std::string& category)>;

// The two parts of `sLine` at its first "=", so that a value may hold "=" itself. Both
// are empty when the line has no "=", or an empty key or value.
void SplitKeyValue(const std::string& sLine, std::string& sKey, std::string& sValue);

// Appends a watched folder to `parent`: `folder` holding `path`, then `music`, `video`
// and `photo` as decimal integers.
void AddWatchFolderNode(const std::string& sPath, std::int16_t iMusic, std::int16_t iPhoto,
                        std::int16_t iVideo, pugi::xml_node parent);
// Appends one `format` element per extension, in order.
void AddFormatNodes(const std::vector<std::string>& sExts, pugi::xml_node parent);

// Converts the bytes of a db.txt into `out`, replacing what it held. Returns the number
// of sections converted.
std::size_t ConvertDBText(std::string_view text, Database& out, const ConvertLogFn& log = {});

// Converts the file `sTxtPath` into `sXmlPath`. The new file is written atomically, and
// only once the converted database has been checked to load. False, with `sXmlPath`
// left as it was and `error` saying why, when the old file cannot be read, holds no
// section, or the new file cannot be written.
bool ConvertDBToXML(const std::filesystem::path& sTxtPath, const std::filesystem::path& sXmlPath,
                    std::string* error = nullptr, const ConvertLogFn& log = {});

} // namespace korvi
