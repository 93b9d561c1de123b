#pragma once
// libarchive behind one small wrapper: the reading object for the formats of one kind
// (zip, RAR), the names of its entries as UTF-8 text, and the checked components an
// entry is extracted under.

#include "core/archive/archive_errors.h"
#include "core/archive/archive_import.h"
#include "readers/rar_info.h"

#include <locale.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct archive;
struct archive_entry;

namespace korvi {

// The archive library converts names between the archive's character set and the
// thread's locale; a name it cannot convert (a UTF-8 name under LANG=C) comes out as
// nothing. Reading under a UTF-8 locale of this thread only keeps every name, whatever
// the program's locale: UTF-8 names arrive as they are, names of a legacy code page as
// their bytes.
class Utf8Locale {
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t loc_ = static_cast<locale_t>(nullptr);
    locale_t old_ = static_cast<locale_t>(nullptr);
};

// The library's reading object for the formats of one kind.
struct ArchiveReader {
    explicit ArchiveReader(ArchiveKind kind);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    ArchiveError open(const std::string& path);
    // The same, reading `edits` in place of the file's own bytes there.
    ArchiveError open(const std::string& path, const std::vector<RarByteEdit>& edits);
    // Opens for a reading that looks at the headers and skips the data by seeking: the
    // file is read in small blocks, so a header costs a seek and a read of about its own
    // size rather than of a block of the data behind it.
    ArchiveError openForHeaders(const std::string& path);
    // The library's last error, classified for the stage it happened at.
    ArchiveError failure(ArchiveStage stage) const;

    archive* a;

private:
    struct Source;
    ArchiveError openSource(const std::string& path, std::size_t block,
                            const std::vector<RarByteEdit>& edits);
    std::unique_ptr<Source> source_;
};

// The entry's name as stored, read as text; nullopt when the library gives none. Names
// that are not valid UTF-8 are read in code page 437.
std::optional<std::string> ArchiveEntryName(archive_entry* e);

// The components an entry is extracted under, each a valid file name; nullopt for a
// name that would lead outside the folder (absolute, drive letter, "..") or is empty.
// Both formats separate folders with "/" (the library gives RAR's own separator as
// "/" too); a "\" is a character of the name.
std::optional<std::vector<std::string>> ArchivePathComponents(std::string_view name);

} // namespace korvi
