#pragma once
// What a transfer to the memory stick will do, read from the library on the thread
// that owns the database: for each item its label, and the copies it makes, as plain
// sources and device-relative destinations. Nothing here touches the stick; the plan is
// carried out by RunTransfer (core/stick/transfer_run.h) on a worker thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvi {

struct AppState;

namespace platform {
class VolumeSource;
}

// The device folders of the layout, as device-relative paths.
inline constexpr const char* kDevicePhotoFolder = "PSP\\PHOTO";
inline constexpr const char* kDeviceMusicFolder = "PSP\\MUSIC";
inline constexpr const char* kDeviceVideoFolder = "MP_ROOT\\100MNV01";
inline constexpr const char* kDevice280VideoFolder = "VIDEO";
inline constexpr const char* kDeviceGameFolder = "PSP\\GAME";

// One file copied to the stick.
struct PlannedFile {
    std::string source;       // the file on the computer
    std::string deviceFolder; // where it goes, device-relative ("PSP\\MUSIC")
    std::string fileName;     // its name there; empty: the next free device video name
    std::string format;       // the extension of a numbered device video name
    std::string member;       // a group member's name, shown while it is copied
    std::string thumbnail;    // a video's thumbnail file, copied beside it as ".THM"
    bool videoEntry = false;  // write the device data file's `video` entry for it
    std::string videoTitle;   // the value of that entry
};

// One folder tree copied to the stick.
struct PlannedFolder {
    std::string source;       // the folder on the computer
    std::string deviceFolder; // the folder made and filled ("PSP\\GAME\\Name")
};

// A demo: its EBOOT.PBP and what the library knows of the folder holding it.
struct PlannedDemo {
    std::string eboot;
    std::string deviceFolder;         // "PSP\\GAME\\Name"
    bool folderHasOtherItems = false; // another library item lies in the EBOOT's folder tree
};

struct PlannedItem {
    std::string id;
    std::string label;       // the item shown while it is sent
    bool group = false;      // members are shown one by one and counted
    std::string groupFolder; // a photo group's or playlist's folder, made even when empty
    std::vector<PlannedFile> files;
    std::vector<PlannedFolder> folders;
    std::vector<PlannedDemo> demo;           // at most one
    std::vector<std::string> missingMembers; // member ids of a group that name no item

    // The sources of the item, as listed when it could not be sent.
    std::vector<std::string> sources() const;
};

struct TransferPlan {
    std::string drive;              // the mount point of the stick
    std::uint64_t volumeDevice = 0; // its device number: another volume there is not it
    std::string dataFilePath;       // the device data file
    std::shared_ptr<platform::VolumeSource> volumes;
    std::string homeFolder;                // never sent whole as a demo's folder
    std::vector<std::string> mediaFormats; // lower-case extensions of library media
    std::vector<PlannedItem> items;        // one per id, in the order given
};

// Reads the items of `ids` (the transfer list's order) from the library. Items of a
// type that is not sent (and ids of no item) become empty entries, so the plan still
// has one entry per id. Touches no file, neither on the stick nor on the computer.
TransferPlan PlanTransfer(AppState& app, const std::vector<std::string>& ids);

} // namespace korvi
