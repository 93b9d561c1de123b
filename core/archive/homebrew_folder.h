#pragma once
// A homebrew game's folder on the computer, as the add-homebrew window reads it. A game
// comes in one of two layouts:
//   0  one folder holding the EBOOT.PBP;
//   1  a folder pair inside the picked folder: "NAME%" holds the EBOOT.PBP and its twin
//      "NAME" (the same name without "%") lies beside it. Both get a short name before
//      the game is sent to the console.

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvi {

struct HBFormat {
    int iFormat = 0;
    std::filesystem::path ebootPath; // the EBOOT.PBP where the layout puts it
    std::string name;                // the game's folder name
    std::filesystem::path sHBPath;   // layout 0: the picked folder; layout 1: the twin
    std::filesystem::path sPctPath;  // layout 1: the folder with "%" in its name
    bool ebootFound = false;         // the EBOOT.PBP exists (its name in any letter case)
};

// Looks at the sub-folders of `sPath` in the order the file system lists them; the first
// whose name holds "%" makes it layout 1, none makes it layout 0.
HBFormat DetectHBFormat(const std::filesystem::path& sPath);

// The game name without any "%".
std::string GetPrimaryName(const std::string& sSecName);

// The short folder name for a game name: "SCE" and the character after it are dropped,
// as are "%", blanks and "_"; the rest is lower-cased.
std::string GetShortName(const std::string& sName);

// Whether `s` can be the name of one folder here and on the console's memory stick: not
// empty, not "." or "..", no separator and none of the characters FAT names refuse.
bool IsValidFolderName(const std::string& s);

// Gives the folder pair of layout 1 the names `sShortName` and `sShortName` + "%" (each
// only when its name differs). A twin that does not exist is left out. Nothing is
// renamed when either new name is taken by something else; should the second rename
// fail, the first is undone. False with `error` saying why.
bool Rename15Folders(const HBFormat& format, const std::string& sShortName,
                     std::string* error = nullptr);

// The bytes of all regular files in the folder and its sub-folders; links are not followed.
std::uint64_t FolderSize(const std::filesystem::path& folder);

// The icon (ICON0) or the background (PIC1) of the package as a 24-bit JPEG
// "korvi_icon.jpg" or "korvi_back.jpg" in `folder`, made through a temporary PNG file
// there that is removed afterwards. The JPEG's path, or empty when the package has no such
// picture or it could not be converted (`error` then says why).
enum class HBPicture { Icon, Background };
std::filesystem::path MakeHomebrewPicture(const std::filesystem::path& ebootPath,
                                          const std::filesystem::path& folder, HBPicture which,
                                          std::string* error = nullptr);

} // namespace korvi
