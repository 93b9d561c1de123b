#include "platform/ini.h"

#include "platform/ascii.h"

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/work_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace korvi::platform {

namespace {

// Larger files are not INI files this program wrote; they are left alone.
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

// One lock per file, held from the read to the rename of a read-modify-write, so that
// two writers of one file in this process never lose each other's change. Keyed by the
// file's canonical path, so two spellings of one file share a lock. The map only grows:
// a program writes few such files.
std::mutex& FileLock(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        key = std::filesystem::absolute(file, ec).lexically_normal();
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard lock(mapMutex);
    std::unique_ptr<std::mutex>& m = locks[key.string()];
    if (!m)
        m = std::make_unique<std::mutex>();
    return *m;
}

} // namespace

IniLock::IniLock(const std::filesystem::path& file) : local_(FileLock(file))
{
    // The folder itself is the lock: an flock on it, opened read-only, puts nothing on
    // the stick. Works on local file systems and through FUSE, where the kernel keeps
    // such locks itself when the driver does not.
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

IniLock::~IniLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor releases the flock
}

bool RemoveOldIniLockFile(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / kOldIniLockFile;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Only the empty file older versions made: anything else of that name holds
    // something, or is not a plain file, and stays. Not while an older version still
    // takes turns on it.
    bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ours) {
        struct stat now {};
        // Still the file looked at, not one put there meanwhile.
        ours = ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
               now.st_ino == st.st_ino && ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return ours;
}

namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNewLine = "\r\n";

// At most `max` UTF-8 characters of `s`, never half of one.
std::string_view CutChars(std::string_view s, std::size_t max)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool lead = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
        if (lead && ++count > max)
            return s.substr(0, i);
    }
    return s;
}

std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// One line of the text: [begin, end) is its content, [end, next) its line break.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        std::size_t br = text.find_first_of("\r\n", pos);
        if (br == std::string_view::npos) {
            line.end = line.next = text.size();
        } else {
            line.end = br;
            line.next = br + 1;
            if (text[br] == '\r' && line.next < text.size() && text[line.next] == '\n')
                ++line.next;
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

enum class Kind { Other, Section, Comment, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key lines: the raw text after the first "="
    std::size_t eq = 0;     // key lines: offset of the "=" in the content
};

Parsed Classify(std::string_view content)
{
    Parsed p;
    std::string_view s = Trim(content, kBlanks);
    if (!s.empty() && s.front() == '[') {
        p.kind = Kind::Section;
        std::string_view inner = s.substr(1);
        p.name = Trim(inner.substr(0, inner.find(']')), kBlanks);
        return p;
    }
    if (!s.empty() && s.front() == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    std::size_t eq = content.find('=');
    if (eq == std::string_view::npos)
        return p;
    p.kind = Kind::Key;
    p.eq = eq;
    p.name = Trim(content.substr(0, eq), kBlanks);
    p.value = content.substr(eq + 1);
    return p;
}

std::string_view Content(std::string_view text, const Line& l)
{
    return text.substr(l.begin, l.end - l.begin);
}

// Where the section and the key are in the lines.
struct Location {
    std::optional<std::size_t> section;    // index of the header line
    std::size_t sectionEnd = 0;            // index of the first line after the section
    std::optional<std::size_t> key;        // index of the key line
    std::optional<std::size_t> lastFilled; // last non-blank line of the section
};

Location Locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
                std::string_view key)
{
    Location loc;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        Parsed p = Classify(Content(text, lines[i]));
        if (p.kind == Kind::Section && EqualNoCase(p.name, section))
            break;
    }
    if (i == lines.size())
        return loc;
    loc.section = i;
    loc.lastFilled = i;
    for (++i; i < lines.size(); ++i) {
        std::string_view content = Content(text, lines[i]);
        Parsed p = Classify(content);
        if (p.kind == Kind::Section)
            break;
        if (!Trim(content, kBlanks).empty())
            loc.lastFilled = i;
        if (p.kind == Kind::Key && !loc.key && EqualNoCase(p.name, key))
            loc.key = i;
    }
    loc.sectionEnd = i;
    return loc;
}

// CR and LF (and NUL) become blanks.
std::string OneLine(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return out;
}

bool ValidKey(std::string_view key)
{
    return !key.empty() && key.front() != '[' && key.front() != ';' &&
           key.find('=') == std::string_view::npos;
}

bool ValidSection(std::string_view section)
{
    return !section.empty() && section.find(']') == std::string_view::npos;
}

// The value as it is written after "=": cut, and quoted when reading would change it.
std::string EncodeValue(std::string_view value)
{
    std::string v(CutChars(OneLine(value), kIniMaxValueChars));
    if (v.empty())
        return v;
    bool blankEdge = kBlanks.find(v.front()) != std::string_view::npos ||
                     kBlanks.find(v.back()) != std::string_view::npos;
    if (blankEdge || Unquote(v).size() != v.size())
        return '"' + v + '"';
    return v;
}

bool ReadWhole(const std::filesystem::path& file, std::string& out, std::string* error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) > kMaxFileBytes && !ec) {
        if (error)
            *error = "cannot read " + file.string() + ": larger than an INI file can be";
        return false;
    }
    out.clear();
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (out.size() > kMaxFileBytes) {
            if (error)
                *error = "cannot read " + file.string() + ": larger than an INI file can be";
            return false;
        }
    }
    if (in.bad()) {
        if (error)
            *error = "cannot read " + file.string();
        return false;
    }
    return true;
}

// How a file's text is stored: UTF-8 (or plain ASCII), or UTF-16 behind its
// byte-order mark. A file is written back the way it was found.
enum class Encoding { Utf8, Utf16LE, Utf16BE };

Encoding EncodingOf(std::string_view raw)
{
    if (raw.substr(0, 2) == "\xFF\xFE")
        return Encoding::Utf16LE;
    if (raw.substr(0, 2) == "\xFE\xFF")
        return Encoding::Utf16BE;
    return Encoding::Utf8;
}

// The text of the file's bytes, as UTF-8 (a UTF-8 byte-order mark stays in it).
std::string Decode(std::string_view raw, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return std::string(raw);
    ByteView units(reinterpret_cast<const std::uint8_t*>(raw.data()) + 2, raw.size() - 2);
    return platform::Utf16ToUtf8(units, encoding == Encoding::Utf16BE);
}

// The bytes that store `text` in the encoding, with its byte-order mark.
std::string Encode(const std::string& text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text;
    std::vector<std::uint8_t> units = platform::EncodeUtf16LE(text);
    std::string out(encoding == Encoding::Utf16BE ? "\xFE\xFF" : "\xFF\xFE");
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        char lo = static_cast<char>(units[i]);
        char hi = static_cast<char>(units[i + 1]);
        out += encoding == Encoding::Utf16BE ? hi : lo;
        out += encoding == Encoding::Utf16BE ? lo : hi;
    }
    return out;
}

// The line of the key in the section; nullopt when either is missing or empty.
std::optional<Line> FindKeyLine(std::string_view text, std::string_view section,
                                std::string_view key)
{
    section = Trim(section, kBlanks);
    key = Trim(key, kBlanks);
    if (section.empty() || key.empty())
        return std::nullopt;
    std::vector<Line> lines = SplitLines(text);
    Location loc = Locate(text, lines, section, key);
    if (!loc.key)
        return std::nullopt;
    return lines[*loc.key];
}

// A key line's value as read: trimmed, unquoted, cut.
std::string ValueOf(const Parsed& p)
{
    return std::string(CutChars(Unquote(Trim(p.value, kBlanks)), kIniMaxValueChars));
}

} // namespace

std::optional<std::string> IniFindValue(std::string_view text, std::string_view section,
                                        std::string_view key)
{
    std::optional<Line> l = FindKeyLine(text, section, key);
    if (!l)
        return std::nullopt;
    return ValueOf(Classify(Content(text, *l)));
}

std::optional<std::string> IniSetValue(std::string_view text, std::string_view rawSection,
                                       std::string_view rawKey, std::string_view value)
{
    std::string section(Trim(OneLine(rawSection), kBlanks));
    std::string key(Trim(OneLine(rawKey), kBlanks));
    if (!ValidSection(section) || !ValidKey(key))
        return std::nullopt;
    std::string encoded = EncodeValue(value);

    std::vector<Line> lines = SplitLines(text);
    Location loc = Locate(text, lines, section, key);
    std::string out;
    out.reserve(text.size() + key.size() + encoded.size() + section.size() + 16);

    if (loc.key) {
        const Line& l = lines[*loc.key];
        Parsed p = Classify(Content(text, l));
        out.append(text.substr(0, l.begin + p.eq + 1));
        out.append(encoded);
        out.append(kNewLine);
        out.append(text.substr(l.next));
        return out;
    }
    std::string keyLine = key + "=" + encoded + std::string(kNewLine);
    if (loc.section) {
        const Line& l = lines[*loc.lastFilled];
        out.append(text.substr(0, l.next));
        if (l.next == l.end) // the last line of the file, without a line break
            out.append(kNewLine);
        out.append(keyLine);
        out.append(text.substr(l.next));
        return out;
    }
    out.append(text);
    if (!lines.empty()) {
        const Line& last = lines.back();
        if (last.next == last.end)
            out.append(kNewLine);
        if (!Trim(Content(text, last), kBlanks).empty())
            out.append(kNewLine); // a blank line between sections
    }
    out.append("[" + section + "]" + std::string(kNewLine));
    out.append(keyLine);
    return out;
}

std::map<std::string, std::string> IniSectionValues(std::string_view text, std::string_view section)
{
    std::map<std::string, std::string> values;
    section = Trim(section, kBlanks);
    if (section.empty())
        return values;
    std::vector<Line> lines = SplitLines(text);
    Location loc = Locate(text, lines, section, {});
    if (!loc.section)
        return values;
    for (std::size_t i = *loc.section + 1; i < loc.sectionEnd; ++i) {
        Parsed p = Classify(Content(text, lines[i]));
        if (p.kind == Kind::Key && !p.name.empty())
            values.emplace(ToLowerAscii(std::string(p.name)), ValueOf(p)); // the first wins
    }
    return values;
}

std::optional<std::string> IniRemoveKey(std::string_view text, std::string_view section,
                                        std::string_view key)
{
    std::optional<Line> l = FindKeyLine(text, section, key);
    if (!l)
        return std::nullopt;
    std::string out(text.substr(0, l->begin));
    out.append(text.substr(l->next));
    return out;
}

bool IniFileExists(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> IniReadText(const std::filesystem::path& file)
{
    if (!IniFileExists(file))
        return std::nullopt;
    std::string raw;
    if (!ReadWhole(file, raw, nullptr))
        return std::nullopt;
    return Decode(raw, EncodingOf(raw));
}

std::optional<std::string> IniRead(const std::filesystem::path& file, std::string_view section,
                                   std::string_view key)
{
    std::optional<std::string> text = IniReadText(file);
    if (!text)
        return std::nullopt;
    return IniFindValue(*text, section, key);
}

IniStatus IniWrite(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, std::string_view value, std::string* error)
{
    // Looked at before the lock too: the lock file is never made beside a missing file
    // (the folder a pulled stick left behind).
    if (!IniFileExists(file))
        return IniStatus::NoFile;
    IniLock lock(file);
    if (!IniFileExists(file))
        return IniStatus::NoFile;
    std::string raw;
    if (!ReadWhole(file, raw, error))
        return IniStatus::ReadFailed;
    Encoding encoding = EncodingOf(raw);
    std::string text = Decode(raw, encoding);
    std::optional<std::string> updated = IniSetValue(text, section, key, value);
    if (!updated) {
        if (error)
            *error = "section or key name cannot be written to an INI file";
        return IniStatus::BadName;
    }
    if (*updated == text)
        return IniStatus::Ok;
    if (!WriteFileAtomic(file, Encode(*updated, encoding), error, TempName::Short))
        return IniStatus::WriteFailed;
    return IniStatus::Ok;
}

IniStatus IniDelete(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string* error)
{
    // Looked at before the lock too: the lock file is never made beside a missing file
    // (the folder a pulled stick left behind).
    if (!IniFileExists(file))
        return IniStatus::NoFile;
    IniLock lock(file);
    if (!IniFileExists(file))
        return IniStatus::NoFile;
    std::string raw;
    if (!ReadWhole(file, raw, error))
        return IniStatus::ReadFailed;
    Encoding encoding = EncodingOf(raw);
    std::optional<std::string> updated = IniRemoveKey(Decode(raw, encoding), section, key);
    if (!updated)
        return IniStatus::Ok;
    if (!WriteFileAtomic(file, Encode(*updated, encoding), error, TempName::Short))
        return IniStatus::WriteFailed;
    return IniStatus::Ok;
}

} // namespace korvi::platform
