#pragma once
// The names the program's own unfinished work goes under on the stick and in the
// library: temporary files and folders, and the small marker files that say what a
// folder is in the middle of. Temporary names fit FAT's 8.3 form ("~KV00001.TMP"), so a
// FAT file system stores them without a long-name entry and never has to make up a
// short name for them, which on some drivers collides once a folder holds many.
//
// Every step that changes the file system here passes FaultPoint first, so that tests
// can stop the work at any step, as a pulled stick or a killed process would.

#include <filesystem>
#include <string>
#include <string_view>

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
// Inside a folder that was there before a copy wrote into it: what that copy is making
// there (platform/write_journal.h). A folder the copy did not make is never claimed
// whole; the recovery removes what the journal lists, and nothing the user or an
// earlier copy put there.
inline constexpr const char* kJournalMarker = "~KVJRNL.TMP";
// Beside the stick's data file, older versions made this empty file to take turns on
// (flock) while they changed the data file, and left it there. Today's writers lock the
// folder instead; the clean-up at connection removes the empty file.
inline constexpr const char* kOldIniLockFile = "~KVLOCK.TMP";

// "~KV" and five digits, ".TMP" (any case): a temporary file or folder of the program.
bool IsTemporaryName(std::string_view name);
// A temporary file name older versions made (".korvi-copy-XXXXXX"), long and hidden.
bool IsOldTemporaryName(std::string_view name);
// One of the marker names above (any case).
bool IsMarkerName(std::string_view name);

// A temporary name not yet tried: the next of a sequence shared by every folder.
std::string NextTemporaryName();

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

// Test hooks. Called with what is about to happen ("create", "write", "rename",
// "remove", "mkdir") and the path it happens to, on the thread doing it. A hook may end
// the process, throw, or change the file system; without a hook nothing happens.
using FaultHook = void (*)(std::string_view step, const std::filesystem::path& path);
void SetFaultHook(FaultHook hook);
void FaultPoint(std::string_view step, const std::filesystem::path& path);

} // namespace korvi::platform
