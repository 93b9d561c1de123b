#pragma once
// The names the program's own unfinished work goes under on the stick and in the
// library: temporary files and folders, and the small marker files that say what a
// folder is in the middle of. Temporary names fit FAT's 8.3 form ("~KV00001.TMP"), so a
// FAT file system stores them without a long-name entry and never has to make up a
// short name for them, which on some drivers collides once a folder holds many.
//
// Every step that changes the file system here passes FaultPoint first, so that tests
// can stop the work at any step, as a pulled stick or a killed process would.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::platform {

// Inside a folder that is being filled (a folder tree sent to the stick, a save being
// put in place): the folder is not whole while it is there. Removed last.
inline constexpr const char* kPartialMarker = "~KVPART.TMP";
// Inside a temporary folder holding the files of a save set aside while its new copy
// is put in place; the marker's text is the save folder's name.
inline constexpr const char* kSetAsideMarker = "~KVSAVE.TMP";
// Beside kSetAsideMarker once every file of the save has been set aside.
inline constexpr const char* kSetAsideWhole = "~KVFULL.TMP";
// Inside a temporary folder holding a new copy that is to become the folder named in
// the marker's text.
inline constexpr const char* kStagedMarker = "~KVNEW.TMP";
// Beside a folder about to be made and marked partial; the marker's text is that
// folder's name. Removed once the folder holds its partial marker.
inline constexpr const char* kMakingMarker = "~KVMAKE.TMP";
// Inside a folder that was there before a copy wrote into it: the names (relative to
// the folder, one a line) of the files and folders that copy is making. A folder the
// copy did not make is never claimed whole; the recovery removes what the journal
// lists, and nothing the user or an earlier copy put there.
inline constexpr const char* kJournalMarker = "~KVJRNL.TMP";
// Beside a file that several programs may change (the stick's data file): the file
// they take turns on (flock) while they change it. It stays, and is never removed by
// the clean-up.
inline constexpr const char* kIniLockFile = "~KVLOCK.TMP";

// "~KV" and five digits, ".TMP" (any case): a temporary file or folder of the program.
bool IsTemporaryName(std::string_view name);
// A temporary file name older versions made (".korvi-copy-XXXXXX"), long and hidden.
bool IsOldTemporaryName(std::string_view name);
// One of the marker names above (any case).
bool IsMarkerName(std::string_view name);

// Creates a new file of a temporary name in `folder`, open for writing; its path in
// `path`. -1 with errno set when none can be made.
int CreateTemporaryFile(const std::filesystem::path& folder, std::filesystem::path& path);
// Creates a new, empty folder of a temporary name in `folder`; its path in `path`.
bool CreateTemporaryFolder(const std::filesystem::path& folder, std::filesystem::path& path);

// Creates or replaces the marker file `path` holding `text`, flushed together with its
// folder's entry. False (errno set) when it cannot be written.
bool WriteMarker(const std::filesystem::path& path, std::string_view text = {});
// Flushes a folder's entries, so that a name made or removed in it reaches the medium.
void SyncFolder(const std::filesystem::path& folder);

// The journal (kJournalMarker) of the files a copy makes in `folder`, made with the
// first name listed. A file may then be written under its own name, without a
// temporary name and a rename: it is listed, and flushed, before it is made. The
// journal stays when the object goes without finish(), for the recovery to find.
// Names are looked up and made through the folder as it was opened, so that a file
// is never listed as new because the stick was pulled and its path now leads to the
// folder below the mount point.
class WriteJournal {
public:
    explicit WriteJournal(std::filesystem::path folder);
    ~WriteJournal();
    WriteJournal(const WriteJournal&) = delete;
    WriteJournal& operator=(const WriteJournal&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Whether `relative` is there, or cannot be told (the folder's path no longer leads
    // to the folder opened); a file is only ever listed when this says no.
    bool has(const std::string& relative) const;
    // Makes the new file `relative`, open for writing (-1 with errno set); the folder
    // `relative`; removes the file `relative`.
    int create(const std::string& relative);
    bool makeFolder(const std::string& relative);
    void remove(const std::string& relative);
    // Lists `relative` (a path below the folder without a line break), flushed before
    // it returns. False (errno set) when the journal cannot be written.
    bool add(const std::string& relative);
    // Takes `relative` off the list again: it was not made after all, or was removed.
    bool drop(const std::string& relative);
    // Everything listed so far is whole and stays: the list is emptied.
    void settle();
    // Removes the journal (when there is one): everything listed is whole.
    bool finish();

private:
    bool write(const std::string& text, bool afresh);

    std::filesystem::path folder_;
    int dir_ = -1;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<std::string> names_;
    bool settled_ = false;
};

// Test hooks. Called with what is about to happen ("create", "write", "rename",
// "remove", "mkdir") and the path it happens to, on the thread doing it. A hook may end
// the process, throw, or change the file system; without a hook nothing happens.
using FaultHook = void (*)(std::string_view step, const std::filesystem::path& path);
void SetFaultHook(FaultHook hook);
void FaultPoint(std::string_view step, const std::filesystem::path& path);

} // namespace korvi::platform
