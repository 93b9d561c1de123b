#pragma once
// INI files in place of the Windows private-profile functions, with the semantics the
// device data file relies on:
// - a line whose first non-blank character is "[" names a section (the text up to
//   "]", blanks around it ignored); a line whose first non-blank character is ";" is
//   a comment; any other line holding "=" is a key line, the key being the text before
//   the first "=" and the value the text after it, both without surrounding blanks,
//   the value also without one pair of surrounding quotes (" or ');
// - section and key names are matched without regard to ASCII case; the first section
//   of the name is the section (later ones of the same name are ignored) and the first
//   key of the name in it wins;
// - lines may end with CR LF, LF or CR alone; lines written end with CR LF;
// - files are UTF-8 (a byte-order mark is kept), or UTF-16 of either byte order when
//   they start with its byte-order mark: such a file is read as UTF-16 and written
//   back as UTF-16 in its byte order;
// - values read are cut at 254 characters (UTF-8 characters, never half of one);
// - reads never create the file, and writes never create it either: writing to a
//   file that does not exist does nothing;
// - a write replaces an existing key's line in place (the key keeps its spelling) and
//   keeps every other line byte for byte; a missing key is added after the last
//   non-blank line of its section, a missing section at the end of the file;
// - written names and values cannot break lines: CR and LF become blanks; a key that
//   is empty, starts with "[" or ";" or holds "=" is refused, and so is a section name
//   that is empty or holds "]"; a value that reading would change (surrounding blanks
//   or quotes) is written inside double quotes so that it reads back as written;
// - writes are atomic (temporary file in the same folder, then rename) and a write
//   that changes nothing leaves the file untouched.
// Plain C++, no state.

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvi::platform {

// Characters a value read keeps at most (the private-profile buffer of 255 less one).
inline constexpr std::size_t kIniMaxValueChars = 254;

enum class IniStatus {
    Ok,
    NoFile,      // the file does not exist (or is not a regular file): nothing was done
    BadName,     // the section or key name cannot be written (see above)
    ReadFailed,  // the file exists but could not be read
    WriteFailed, // the new content could not be written; the old file is untouched
};

// --- On text (the whole content of a file) ---

// The value of the key in the section, or nullopt when the section or the key is
// missing. The value is trimmed, unquoted and cut at kIniMaxValueChars.
std::optional<std::string> IniFindValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// `text` with the key of the section set to `value`, or nullopt when the section or key
// name is refused. Every line but the one replaced (or the place of the insertion) is
// kept byte for byte.
std::optional<std::string> IniSetValue(std::string_view text, std::string_view section,
                                       std::string_view key, std::string_view value);

// Every key of the section with its value as IniFindValue reads it, keyed by the
// key's name in ASCII lower case (the first of a name wins); empty when the section is
// missing. For looking many keys up in one pass.
std::map<std::string, std::string> IniSectionValues(std::string_view text,
                                                    std::string_view section);

// `text` without the key's line in the section; nullopt when the section or the key is
// missing. Every other line is kept byte for byte.
std::optional<std::string> IniRemoveKey(std::string_view text, std::string_view section,
                                        std::string_view key);

// --- On files ---

// The whole text of the file as UTF-8 (decoded from UTF-16 when it has that byte-order
// mark), to look several values up with IniFindValue after one read; nullopt when the
// file is missing or cannot be read.
std::optional<std::string> IniReadText(const std::filesystem::path& file);

// The value of the key in the section of the file; nullopt when the file, the section
// or the key is missing or the file cannot be read. Never creates the file.
std::optional<std::string> IniRead(const std::filesystem::path& file, std::string_view section,
                                   std::string_view key);

// The lock IniWrite and IniDelete hold from the read to the write, so that writers on
// several threads, and in several programs, never undo each other's changes: a lock per
// file (by its canonical path) within the process, and an flock on the file's folder
// across processes, which leaves no file of its own beside it. Where the folder cannot
// be opened only the lock within the process is held.
class IniLock {
public:
    explicit IniLock(const std::filesystem::path& file);
    ~IniLock();
    IniLock(const IniLock&) = delete;
    IniLock& operator=(const IniLock&) = delete;

private:
    std::unique_lock<std::mutex> local_;
    int fd_ = -1;
};

// Removes the lock file older versions left in `folder` (kOldIniLockFile), but only
// the empty regular file they made and only while no program holds it; true when it
// was removed. Call while holding the IniLock of the file in that folder.
bool RemoveOldIniLockFile(const std::filesystem::path& folder);

// Sets the key of the section in an existing file (see above). `error` (when given)
// says what went wrong on ReadFailed and WriteFailed. Holds an IniLock; the file is
// replaced through a temporary of an 8.3 name (platform/work_names.h).
IniStatus IniWrite(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, std::string_view value, std::string* error = nullptr);

// Removes the key of the section from an existing file (atomically, as IniWrite); Ok
// and nothing written when the key is not there.
IniStatus IniDelete(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string* error = nullptr);

// True when `file` names an existing regular file (following links).
bool IniFileExists(const std::filesystem::path& file);

} // namespace korvi::platform
