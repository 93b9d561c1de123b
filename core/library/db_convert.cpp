/*
 * Converts the line-based db.txt format into the XML database. ConvertDBToXML reads the file, and
 * ConvertDBText resets the Database and gives the Windows-1252-decoded lines to a Converter. The
 * Converter's run loop walks the lines once through a cursor shared with takeFollowing. Section
 * lines choose the current element and its Kind, and key lines are routed by that Kind. Watch and
 * support entries pull their following lines through the same cursor, so those lines never reach
 * the main loop. The result is written only after its serialized text has been reloaded.
 */
#include "core/library/db_convert.h"

#include "core/library/database.h"
#include "core/library/db_text.h"
#include "core/library/file_routines.h"
#include "core/library/options.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

#include <limits>

namespace korvi {

namespace {

constexpr const char* kCategory = "convert db";

std::string_view trimBlanks(std::string_view s)
{
    return platform::Trim(s, " \t");
}

// A whole number, blanks around it allowed.
bool isNumber(std::string_view s)
{
    s = trimBlanks(s);
    if (s.empty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The value of a number text (isNumber), the largest value for one too long.
std::uint64_t numberValue(std::string_view s)
{
    std::uint64_t n = 0;
    for (char c : trimBlanks(s)) {
        // Stops before n * 10 + digit could wrap: once n reaches about a tenth of the maximum, the
        // largest value is returned, so a huge count saturates instead of wrapping around.
        if (n > std::numeric_limits<std::uint64_t>::max() / 10 - 1)
            return std::numeric_limits<std::uint64_t>::max();
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// The names an element can safely take: ASCII letters, digits, "_", "-" and ".", not
// beginning with a digit, "-" or ".". Anything else would make the written file
// unreadable.
bool isElementName(std::string_view s)
{
    if (s.empty())
        return false;
    auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!letter(s.front()))
        return false;
    for (char c : s) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    }
    return true;
}

// The decoded lines of the file; CR LF, LF and CR all end a line.
// Options, watch folders and supported types are stored and read back as they are.
void AppendAsItIs(pugi::xml_node parent, const char* name, const std::string& value)
{
    // Characters XML cannot hold are dropped but nothing is escaped, unlike item fields; an empty
    // result still leaves an empty element, so a blank value is kept as present.
    const std::string text = XmlSafeText(value);
    pugi::xml_node e = parent.append_child(name);
    if (!text.empty())
        e.append_child(pugi::node_pcdata).set_value(text.c_str());
}

std::vector<std::string> splitLines(std::string_view bytes)
{
    // The whole file is decoded to UTF-8 before splitting, so every line handed on is UTF-8.
    const std::string text = platform::Windows1252ToUtf8(
        platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // CR LF counts as one end of line. Example: "a\r\nb\n\nc" gives "a", "b", "" and "c";
            // the empty line is kept so line numbers stay right.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // A last line without an end of line is kept; a file ending in one adds no empty line.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

enum class Kind { Item, Watch, Support, Other };

class Converter {
public:
    Converter(Database& db, const ConvertLogFn& log, std::vector<std::string> lines)
        : db_(db), log_(log), lines_(std::move(lines))
    {}

    std::size_t run()
    {
        while (next_ < lines_.size()) {
            const std::size_t lineNo = next_ + 1;
            const std::string& line = lines_[next_++];
            if (trimBlanks(line).empty())
                continue;
            // front() is safe because the trimmed line is not empty; a "[" after leading blanks is
            // not taken as a section.
            if (line.front() == '[') {
                openSection(line, lineNo);
                continue;
            }
            std::string key, value;
            SplitKeyValue(line, key, value);
            // Lines without "=", or with an empty key or value, split into empty parts and are
            // passed over silently.
            if (key.empty())
                continue;
            if (!section_) {
                // After a refused section its lines are dropped without a note each, since
                // openSection already reported it.
                if (!inSkippedSection_)
                    note(lineNo, "skipped: it comes before the first section");
                continue;
            }
            // Keys are lowercased, so matching and element names ignore case; values keep theirs.
            handleLine(platform::ToLowerAscii(key), value, lineNo);
        }
        return sections_;
    }

private:
    void note(std::size_t lineNo, const std::string& what)
    {
        if (log_)
            log_("Line " + std::to_string(lineNo) + " " + what, kCategory);
    }

    void openSection(std::string_view line, std::size_t lineNo)
    {
        // "[name]"; a line whose closing "]" is missing keeps all it has.
        std::string_view name = trimBlanks(line.substr(1));
        if (!name.empty() && name.back() == ']')
            name = trimBlanks(name.substr(0, name.size() - 1));
        const std::string lower = platform::ToLowerAscii(std::string(name));
        // The old section is cleared first, so lines after a refused name find no section and are
        // skipped.
        section_ = pugi::xml_node();
        inSkippedSection_ = false;
        // Any all-digit name opens a new item; the number itself is not stored.
        if (isNumber(lower)) {
            section_ = db_.AppendDBItem();
            kind_ = Kind::Item;
        } else if (isElementName(lower)) {
            section_ = db_.root().append_child(lower.c_str());
            if (lower == "watch")
                kind_ = Kind::Watch;
            else if (lower == "musicsupport" || lower == "photosupport" || lower == "videosupport")
                kind_ = Kind::Support;
            else
                kind_ = Kind::Other;
        } else {
            note(lineNo, "skipped with its section: [" + lower + "] is not a usable name");
            inSkippedSection_ = true;
            return;
        }
        // Only accepted sections count; a result of 0 tells ConvertDBToXML the file held none.
        ++sections_;
    }

    // The value of the line after the current one, which is consumed. False at the end of
    // the file and at a section line, which is left for the main loop. A line that does
    // not split gives an empty value.
    bool takeFollowing(std::string& value)
    {
        value.clear();
        if (next_ >= lines_.size() || lines_[next_].starts_with('['))
            return false;
        std::string key;
        SplitKeyValue(lines_[next_++], key, value);
        return true;
    }

    void handleLine(const std::string& key, const std::string& value, std::size_t lineNo)
    {
        const bool numbered = isNumber(key);
        if (kind_ == Kind::Support) {
            if (numbered)
                note(lineNo, "skipped: an extension outside its counted list");
            else
                readFormats(value, lineNo);
            return;
        }
        if (numbered) {
            // In a watch section a numbered line is a folder path whose three flags follow;
            // elsewhere numbered lines become members, in order.
            if (kind_ == Kind::Watch)
                readWatchFolder(value, lineNo);
            else
                db_.AppendMember(section_, value);
            return;
        }
        // Group entries and the field count are not converted; the three item counts all become
        // one noitems field.
        if (key == "noofgroups" || key == "noofflds" || key.starts_with("group"))
            return;
        if (key == "noofepisodes" || key == "nooftracks" || key == "noofpages") {
            writeField("noitems", value);
            return;
        }
        if (!isElementName(key)) {
            note(lineNo, "skipped: \"" + key + "\" is not a usable name");
            return;
        }
        writeField(key, value);
    }

    // Item fields are stored escaped, as every item field is; options and the other
    // sections' values are stored and read as they are.
    void writeField(const std::string& name, const std::string& value)
    {
        if (kind_ == Kind::Item)
            db_.AppendElement(section_, name, value);
        else
            AppendAsItIs(section_, name.c_str(), value);
    }

    void readFormats(const std::string& countText, std::size_t lineNo)
    {
        if (!isNumber(countText)) {
            note(lineNo, "skipped: the count \"" + countText + "\" is not a number");
            return;
        }
        // The numbered extension lines are consumed here, so only surplus ones reach the "outside
        // its counted list" note. Example: "count=3", then "1=mp3", "2=", "3=ogg" adds mp3 and
        // ogg; "2=" splits to an empty value, which is counted but not stored.
        const std::uint64_t count = numberValue(countText);
        std::vector<std::string> exts;
        std::string value;
        for (std::uint64_t i = 0; i < count; ++i) {
            // A count larger than the lines before the next section or the end stops early and
            // keeps what was read.
            if (!takeFollowing(value)) {
                note(lineNo, "counts " + std::to_string(count) + " extensions; " +
                                 std::to_string(i) + " lines follow it");
                break;
            }
            if (!value.empty())
                exts.push_back(value);
        }
        AddFormatNodes(exts, section_);
    }

    void readWatchFolder(const std::string& path, std::size_t lineNo)
    {
        // The flags follow in the order music, photo, video.
        std::int16_t flags[3] = {0, 0, 0};
        std::string value;
        for (std::int16_t& flag : flags) {
            if (!takeFollowing(value)) {
                note(lineNo, "names a watched folder without all its flags; those missing are 0");
                break;
            }
            // Each flag is tried as a 16-bit integer first, then as a flag word through ParseFlag,
            // giving 1 or 0; a flag that is neither stays 0.
            if (auto n = ParseInt16(value))
                flag = static_cast<std::int16_t>(*n);
            else if (auto f = ParseFlag(value))
                flag = *f ? 1 : 0;
            else
                note(next_, "holds the flag \"" + value + "\", which is not a number; read as 0");
        }
        // Flags that are missing stay 0. Example: a path followed by "1=1", "2=2" and then a
        // section line gives music 1, photo 2, video 0.
        AddWatchFolderNode(path, flags[0], flags[1], flags[2], section_);
    }

    Database& db_;
    const ConvertLogFn& log_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    // Null before the first section and after a refused one; run skips key lines while it is null.
    pugi::xml_node section_;
    Kind kind_ = Kind::Other;
    bool inSkippedSection_ = false;
    std::size_t sections_ = 0;
};

} // namespace

void SplitKeyValue(const std::string& sLine, std::string& sKey, std::string& sValue)
{
    sKey.clear();
    sValue.clear();
    const std::size_t eq = sLine.find('=');
    // Example: "a=b=c" gives "a" and "b=c"; "=x" and "a=" give two empty parts. The key is not
    // trimmed.
    if (eq == std::string::npos || eq == 0 || eq + 1 == sLine.size())
        return;
    sKey = sLine.substr(0, eq);
    sValue = sLine.substr(eq + 1);
}

void AddWatchFolderNode(const std::string& sPath, std::int16_t iMusic, std::int16_t iPhoto,
                        std::int16_t iVideo, pugi::xml_node parent)
{
    // Children are written path, music, video, photo, not in the parameter order music, photo,
    // video.
    pugi::xml_node folder = parent.append_child("folder");
    AppendAsItIs(folder, "path", sPath);
    AppendAsItIs(folder, "music", std::to_string(iMusic));
    AppendAsItIs(folder, "video", std::to_string(iVideo));
    AppendAsItIs(folder, "photo", std::to_string(iPhoto));
}

void AddFormatNodes(const std::vector<std::string>& sExts, pugi::xml_node parent)
{
    for (const std::string& ext : sExts)
        AppendAsItIs(parent, "format", ext);
}

std::size_t ConvertDBText(std::string_view text, Database& out, const ConvertLogFn& log)
{
    // Loading this text replaces whatever the database held, so converted sections follow the
    // empty saves element.
    out.loadString("<file><saves/></file>");
    return Converter(out, log, splitLines(text)).run();
}

bool ConvertDBToXML(const std::filesystem::path& sTxtPath, const std::filesystem::path& sXmlPath,
                    std::string* error, const ConvertLogFn& log)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::error_code ec;
    // The error_code form keeps a failing check from throwing; any path that is not a regular file
    // reports "does not exist".
    if (!std::filesystem::is_regular_file(sTxtPath, ec))
        return fail(sTxtPath.string() + " does not exist");
    std::string readError;
    const std::vector<std::uint8_t> bytes = ReadFileBytes(sTxtPath, &readError);
    // A read failure is detected by the error text, not by an empty result, so an empty file goes
    // on and fails below for holding no section.
    if (!readError.empty())
        return fail(readError);

    Database db;
    if (ConvertDBText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      db, log) == 0)
        return fail(sTxtPath.string() + " holds no section of an old database");

    // The file replaces the current database only once it is known to load.
    const std::string xml = db.toString();
    // The serialized text is reloaded into a separate database; only if that load succeeds is the
    // target file touched.
    Database check;
    if (DBLoadResult r = check.loadString(xml); !r.ok)
        return fail("the converted database does not load (" + r.error + ")");
    std::string writeError;
    // Written atomically, so on failure sXmlPath keeps its old content.
    if (!platform::WriteFileAtomic(sXmlPath, xml, &writeError))
        return fail(sXmlPath.string() + " cannot be written: " + writeError);
    return true;
}

} // namespace korvi
