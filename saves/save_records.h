#pragma once
// The save records of the save-data manager: games with their saves, listed for the
// library (from db.xml) and for the memory stick (from its save cache).

#include <string>
#include <vector>

namespace korvi {

// One save.
struct SaveItem {
    std::string Title;
    std::string Detail;
    std::string IconPath; // the save's icon picture; empty when it has none
    std::string PicPath;  // the save's background picture; empty when it has none
    std::string Folder;   // the save's folder name on the stick: the key of the save
    std::string Path;     // the save's folder on the PC or on the stick
};

// One game of a list, with its saves.
struct SaveGame {
    std::string Name;
    std::string IconPicture;
    std::string BackPicture;
    bool Expanded = false;
    std::vector<SaveItem> Saves{1};
};

// The growth rule of every save list: a list starts as one empty element; the first
// entry is written into element 0 and each later entry is appended. The choice is made
// by counting, not by looking for an empty name, so that a game without a name or a
// save without a title is never overwritten by the next entry.
template <class T> T& NextListEntry(std::vector<T>& list, bool first)
{
    if (first) {
        list.assign(1, T{});
        return list.front();
    }
    return list.emplace_back();
}

// The empty list: one game without a name holding one empty save.
inline std::vector<SaveGame> EmptySaveList()
{
    return std::vector<SaveGame>(1);
}

// Whether the list is the empty list. A listed save always has a path, so a game with
// an empty name still counts as an entry.
inline bool IsEmptySaveList(const std::vector<SaveGame>& games)
{
    return games.empty() ||
           (games.size() == 1 && games[0].Name.empty() && games[0].Saves.size() == 1 &&
            games[0].Saves[0].Path.empty() && games[0].Saves[0].Title.empty());
}

} // namespace korvi
