#pragma once
// The two lists the device set-up dialog and the first-run wizard share: the drive box
// (the removable volumes, named by their mount points) and the firmware box (text/fw.txt
// beside the program).

#include <QString>

#include <string>

class QComboBox;

namespace korvi {

struct AppState;

// Fills the box with the removable volumes in mount-point order, each carrying its
// mount point; the first is selected (none when there is none). Only the mount table
// is read, so a hung volume cannot hold the window.
void FillDriveBox(QComboBox* box, AppState& app);
// Selects the entry of `mountPoint`, adding it when the box lacks it.
void SelectDrive(QComboBox* box, const std::string& mountPoint);
// The mount point of the selected entry; empty when none is selected.
std::string SelectedDrive(const QComboBox* box);

// LoadFirmwareList: the box gets the lines of `file` in file order, nothing selected.
// A file that cannot be read gives the program's own list, and the run log says so.
void LoadFirmwareList(QComboBox* box, AppState& app, const std::string& file);
// Shows `firmware` in the box: the first entry equal to it (case-sensitive) is
// selected; for a version the list lacks the box is left empty.
void ShowFirmware(QComboBox* box, const QString& firmware);

} // namespace korvi
