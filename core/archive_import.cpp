#include "core/archive_import.h"

#include "core/adding.h"
#include "core/app_state.h"
#include "core/archive_errors.h"
#include "core/file_routines.h"
#include "core/groups.h"
#include "core/item_model.h"
#include "core/media_folders.h"
#include "core/transfer_errors.h"
#include "platform/file_io.h"
#include "platform/file_move.h"
#include "platform/text.h"
#include "readers/rar_info.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace korvi {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 1 << 16;

std::string_view formatName(ArchiveKind kind)
{
    return kind == ArchiveKind::Zip ? "zip" : "RAR";
}

// The library's reading object for the formats of one kind.
struct Reader {
    explicit Reader(ArchiveKind kind) : a(archive_read_new())
    {
        if (!a)
            return;
        if (kind == ArchiveKind::Zip) {
            archive_read_support_format_zip(a);
        } else {
            archive_read_support_format_rar(a);
            archive_read_support_format_rar5(a);
        }
    }
    ~Reader()
    {
        if (a)
            archive_read_free(a);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ArchiveError open(const std::string& path)
    {
        if (!a)
            return ArchiveError::NoMemory;
        if (archive_read_open_filename(a, path.c_str(), kReadBlock) != ARCHIVE_OK)
            return failure(ArchiveStage::Open);
        return ArchiveError::None;
    }

    ArchiveError failure(ArchiveStage stage) const
    {
        const char* text = archive_error_string(a);
        return ClassifyArchiveFailure(stage, archive_errno(a), text ? text : "");
    }

    archive* a;
};

// The entry's name as UTF-8 when the library can convert it, else its bytes as stored
// read as UTF-8 or, failing that, Latin-1.
std::string entryName(archive_entry* e)
{
    const char* name = archive_entry_pathname_utf8(e);
    if (!name)
        name = archive_entry_pathname(e);
    if (!name)
        return {};
    const std::string_view raw(name);
    return Utf8OrLatin1(ByteView(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

bool isDriveLetter(std::string_view part)
{
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The components an entry is extracted under, each a valid file name; nullopt for a
// name that would lead outside the folder (absolute, drive letter, "..") or is empty.
std::optional<std::vector<std::string>> safeComponents(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\' || isDriveLetter(name))
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(SafeFileName(part));
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// What the first reading found out about one entry.
struct Planned {
    bool extract = false;
    std::uint64_t size = 0;
};

struct Extracted {
    std::string path;  // where it was written
    std::string shown; // its name in the archive, for the invalid-files window
};

// The import's own folder under TEMPUNZIP, removed with everything in it at the end.
class ExtractFolder {
public:
    bool make(const fs::path& library)
    {
        parent_ = library / kTempUnzip;
        std::error_code ec;
        fs::create_directories(parent_, ec);
        std::string tmpl = (parent_ / "import-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return false;
        path_ = tmpl;
        return true;
    }
    ~ExtractFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
        if (!parent_.empty())
            fs::remove(parent_, ec); // only when no other import uses it
    }
    const fs::path& path() const { return path_; }
    bool holds(const std::string& file) const
    {
        const std::string root = path_.string() + "/";
        return file.compare(0, root.size(), root) == 0;
    }

private:
    fs::path parent_, path_;
};

class Import {
public:
    Import(AppState& app, const std::string& archive, ArchiveKind kind, const ArchiveLimits& limits)
        : app_(app), archive_(archive), kind_(kind), limits_(limits)
    {}

    // Extracts the media entries; None when all went well (or closing began: see stopped).
    ArchiveError extract();
    bool stopped() const { return stopped_; }
    // Adds what was extracted, groups and moves it.
    void add(bool bGroup);

private:
    ArchiveError plan(std::uint64_t& total);
    ArchiveError extractEntry(Reader& r, const std::vector<std::string>& parts,
                              std::string& written);
    bool yield()
    {
        app_.ui().yield();
        stopped_ = app_.closing;
        return !stopped_;
    }
    void keepLeftovers(const std::vector<std::string>& added);

    AppState& app_;
    std::string archive_;
    ArchiveKind kind_;
    ArchiveLimits limits_;
    ExtractFolder folder_;
    std::vector<Planned> planned_;
    std::vector<Extracted> extracted_;
    std::vector<std::string> invalid_;
    std::uint64_t written_ = 0;
    std::uint64_t cap_ = 0;
    bool stopped_ = false;
};

ArchiveError Import::plan(std::uint64_t& total)
{
    Reader r(kind_);
    if (ArchiveError err = r.open(archive_); err != ArchiveError::None)
        return err;
    archive_entry* e = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(r.a, &e);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN)
            return r.failure(planned_.empty() ? ArchiveStage::Open : ArchiveStage::Header);
        Planned p;
        const std::string name = entryName(e);
        const bool media = GetTypeFromExtension(app_, name) != ItemType::None;
        const bool link = archive_entry_hardlink(e) || archive_entry_symlink(e) ||
                          archive_entry_filetype(e) == AE_IFLNK;
        if (media && archive_entry_filetype(e) != AE_IFDIR) {
            if (link || !safeComponents(name) || archive_entry_filetype(e) != AE_IFREG) {
                // Never written: it could lead outside the folder.
                invalid_.push_back(name);
                WriteLog(app_, "Refused archive entry " + name + " of " + archive_, "ERROR");
            } else {
                if (archive_entry_is_data_encrypted(e) > 0)
                    return ArchiveError::Encrypted;
                p.extract = true;
                p.size =
                    archive_entry_size_is_set(e)
                        ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e)))
                        : 0;
                total = p.size > UINT64_MAX - total ? UINT64_MAX : total + p.size;
            }
        }
        planned_.push_back(p);
        if (!yield())
            return ArchiveError::None;
    }
    return ArchiveError::None;
}

ArchiveError Import::extract()
{
    std::error_code ec;
    const std::uint64_t archiveSize = fs::file_size(archive_, ec);
    if (ec)
        return ArchiveError::CannotOpen;
    cap_ = std::max(limits_.floor, limits_.ratio && archiveSize > UINT64_MAX / limits_.ratio
                                       ? UINT64_MAX
                                       : archiveSize * limits_.ratio);

    if (kind_ == ArchiveKind::Rar) {
        // The library reads neither the comment nor an encrypted file list, and extracts
        // an entry split over volumes as far as this part goes.
        const RarInfo info = ReadRarInfo(fs::path(archive_));
        if (info.headersEncrypted)
            return ArchiveError::Encrypted;
        // Only one part of a set is given: entries would come out cut short.
        if (info.multiVolume)
            return ArchiveError::VolumeOpen;
        if (info.comment && !info.comment->empty())
            app_.ui().messageBox(*info.comment, MsgButtons::OK, MsgIcon::Information, "Comment");
        else if (info.hasComment)
            WriteLog(app_, "The comment of " + archive_ + " is compressed and not shown", "ERROR");
    }
    app_.ui().addProgress().setPath("UNZIPPING");
    std::uint64_t total = 0;
    if (ArchiveError err = plan(total); err != ArchiveError::None || stopped_)
        return err;
    if (total > cap_)
        return ArchiveError::TooLarge;

    if (!folder_.make(LibraryFolder(app_)))
        return ArchiveError::FileCreate;
    struct statvfs vfs {};
    if (total > 0 && ::statvfs(folder_.path().c_str(), &vfs) == 0 &&
        total > static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize)
        return ArchiveError::NoSpace;

    Reader r(kind_);
    if (ArchiveError err = r.open(archive_); err != ArchiveError::None)
        return err;
    archive_entry* e = nullptr;
    for (const Planned& p : planned_) {
        if (archive_read_next_header(r.a, &e) < ARCHIVE_WARN)
            return r.failure(ArchiveStage::Header);
        if (!p.extract)
            continue;
        const std::string name = entryName(e);
        const auto parts = safeComponents(name);
        if (!parts) // not the entry the first reading saw: the file changed meanwhile
            return ArchiveError::HeaderBroken;
        std::string written;
        if (ArchiveError err = extractEntry(r, *parts, written);
            err != ArchiveError::None || stopped_)
            return err;
        extracted_.push_back({written, name});
        if (!yield())
            return ArchiveError::None;
    }
    return ArchiveError::None;
}

ArchiveError Import::extractEntry(Reader& r, const std::vector<std::string>& parts,
                                  std::string& written)
{
    // The folder is new and only this import writes into it, so no link can be in the
    // way; folders are made as the names ask.
    fs::path dir = folder_.path();
    std::error_code ec;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        fs::path next = dir / parts[i];
        // A file of the folder's name (extracted before) keeps it: the folder gets another.
        if (!fs::is_directory(fs::symlink_status(next, ec))) {
            next = UniquePath(dir, parts[i]);
            if (!fs::create_directory(next, ec))
                return ArchiveError::FileCreate;
        }
        dir = next;
    }
    // Two entries of one name in one folder both survive.
    const fs::path target = UniquePath(dir, parts.back());
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return ArchiveError::FileCreate;
    written = target.string();

    ArchiveError err = ArchiveError::None;
    for (;;) {
        const void* buf = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int rc = archive_read_data_block(r.a, &buf, &size, &offset);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK) { // a warning here means damaged data (a bad checksum)
            err = r.failure(ArchiveStage::Data);
            break;
        }
        written_ += size;
        if (offset < 0 || written_ > cap_ || static_cast<std::uint64_t>(offset) + size > cap_) {
            err = ArchiveError::TooLarge;
            break;
        }
        if (size && !platform::WriteAt(fd, buf, size, static_cast<std::uint64_t>(offset))) {
            err = errno == ENOSPC ? ArchiveError::NoSpace : ArchiveError::Write;
            break;
        }
        if (!yield())
            break;
    }
    if (::close(fd) != 0 && err == ArchiveError::None)
        err = ArchiveError::FileClose;
    return err;
}

void Import::keepLeftovers(const std::vector<std::string>& added)
{
    // A demo's file is not moved into the media folders, and a move can fail: either
    // would leave an item whose file goes with the extraction folder.
    const fs::path demos = LibraryFolder(app_) / "Demos";
    const std::string stem = SafeFileName(RemoveExtension(GetFileName(archive_)));
    for (const std::string& id : added) {
        const std::string path = app_.gDBDoc.GetDBItemElement(id, "path");
        if (!app_.gDBDoc.GetDBItemNode(id) || !folder_.holds(path))
            continue;
        std::error_code ec;
        if (GetTypeFromDBID(id) == ItemType::Demo) {
            const fs::path dir = UniquePath(demos, stem);
            fs::create_directories(dir, ec);
            const fs::path to = dir / GetFileName(path);
            if (!ec && platform::MoveFileNoReplace(path, to)) {
                app_.gDBDoc.SetDBItemElement(id, "path", to.string());
                continue;
            }
        }
        WriteLog(app_, "Could not keep " + path + "; its item is removed", "ERROR");
        DeleteDBItem(app_, id, false);
        invalid_.push_back(GetFileName(path));
    }
}

void Import::add(bool bGroup)
{
    if (extracted_.empty()) {
        app_.ui().messageBox("No PSP compatible files found in this archive");
        if (!invalid_.empty())
            ShowInvalidFiles(app_, invalid_);
        return;
    }
    AddProgress& window = app_.ui().addProgress();
    std::vector<std::string> added;
    for (const Extracted& x : extracted_) {
        window.setPath(x.path);
        const std::string id = AddFileToDB(app_, x.path);
        if (id == kRefused)
            invalid_.push_back(x.shown);
        else if (id != kSkippedHidden)
            added.push_back(id);
    }

    std::string group;
    if (bGroup && !added.empty()) {
        // No group for a first item that has no group type (a demo).
        const ItemType type = GetGroupTypeForItemType(GetTypeFromDBID(added.front()));
        if (type != ItemType::None) {
            group = CreateGroup(app_, added, RemoveExtension(GetFileName(archive_)), type);
            MoveItemToMediaFolder(app_, group);
        }
    }
    if (group.empty()) {
        for (const std::string& id : added)
            MoveItemToMediaFolder(app_, id);
    }
    keepLeftovers(added);
    if (!invalid_.empty())
        ShowInvalidFiles(app_, invalid_);
}

} // namespace

bool ImportArchive(AppState& app, const std::string& sPath, ArchiveKind kind, bool bGroup,
                   const ArchiveLimits& limits)
{
    AddProgress& window = app.ui().addProgress();
    window.show();
    struct CloseWindow {
        AddProgress& w;
        ~CloseWindow() { w.close(); }
    } closer{window};

    Import import(app, sPath, kind, limits);
    const ArchiveError err = import.extract();
    if (err != ArchiveError::None) {
        ShowArchiveError(app, err, sPath, formatName(kind));
        return false;
    }
    if (import.stopped())
        return false;
    import.add(bGroup);
    return true;
}

void AddZipFile(AppState& app, const std::string& sPath, bool bGroup)
{
    ImportArchive(app, sPath, ArchiveKind::Zip, bGroup);
}

void AddRarFile(AppState& app, const std::string& sPath, bool bGroup)
{
    ImportArchive(app, sPath, ArchiveKind::Rar, bGroup);
}

} // namespace korvi
