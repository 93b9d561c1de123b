#include "core/stick/stick_cleanup.h"

#include "core/stick/device.h"
#include "core/stick/transfer_plan.h"
#include "platform/atomic_file.h"
#include "platform/device_path.h"
#include "platform/folder_swap.h"
#include "platform/ini.h"
#include "platform/work_names.h"
#include "platform/write_journal.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

void Append(std::vector<std::string>& to, std::vector<std::string> from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The folders directly inside `folder`, links not followed.
std::vector<fs::path> SubFolders(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->symlink_status(sec).type() == fs::file_type::directory)
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<fs::path> Existing(const fs::path& drive, const char* devicePath)
{
    return platform::ResolveDevicePath(drive, devicePath, false);
}

} // namespace

std::vector<std::string> CleanUpStickAtConnection(const fs::path& drive)
{
    std::vector<std::string> notes;
    // The data file is replaced through a temporary beside it, listed in the root's
    // journal; a write cut short leaves both. Undone under the data file's lock, so that
    // a write of another program under way is never cut.
    if (std::optional<fs::path> dataFile =
            platform::FindEntryNoCase(drive, kDataFileName, platform::EntryKind::File)) {
        platform::IniLock lock(*dataFile);
        Append(notes, platform::UndoWriteJournal(drive));
        if (const int old = platform::RemoveStaleTemporaries(*dataFile))
            notes.push_back("Removed " + std::to_string(old) + " unfinished copies of " +
                            dataFile->string());
        if (platform::RemoveOldIniLockFile(dataFile->parent_path()))
            notes.push_back("Removed the lock file " +
                            (dataFile->parent_path() / platform::kOldIniLockFile).string() +
                            " of an older version");
    }
    // Files are sent into these folders and into the group folders inside them; what a
    // send cut short made there is listed in the journal of the folder it wrote into.
    for (const char* media : {kDevicePhotoFolder, kDeviceMusicFolder}) {
        if (std::optional<fs::path> folder = Existing(drive, media)) {
            Append(notes, platform::UndoWriteJournal(*folder));
            for (const fs::path& group : SubFolders(*folder))
                Append(notes, platform::UndoWriteJournal(group));
        }
    }
    for (const char* videos : {kDeviceVideoFolder, kDevice280VideoFolder}) {
        if (std::optional<fs::path> folder = Existing(drive, videos))
            Append(notes, platform::UndoWriteJournal(*folder));
    }
    // Games are sent as whole folders, marked while they are filled, or into a game's
    // folder already there, which then holds the journal; a demo's EBOOT.PBP goes alone
    // into its game folder.
    if (std::optional<fs::path> games = Existing(drive, kDeviceGameFolder)) {
        Append(notes, platform::RecoverFolderSwaps(*games));
        for (const fs::path& game : SubFolders(*games))
            Append(notes, platform::UndoWriteJournal(game));
    }
    if (std::optional<fs::path> saves = Existing(drive, "PSP\\SAVEDATA"))
        Append(notes, platform::RecoverFolderSwaps(*saves));
    return notes;
}

std::vector<std::string> RecoverLibrarySaves(const fs::path& libraryFolder)
{
    std::vector<std::string> notes;
    if (libraryFolder.empty())
        return notes;
    std::optional<fs::path> saves =
        platform::FindEntryNoCase(libraryFolder, "Saves", platform::EntryKind::Folder);
    if (!saves)
        return notes;
    for (const fs::path& game : SubFolders(*saves))
        Append(notes, platform::RecoverFolderSwaps(game));
    return notes;
}

} // namespace korvi
