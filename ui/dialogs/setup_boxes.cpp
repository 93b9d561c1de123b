#include "ui/dialogs/setup_boxes.h"

#include "core/app/wizard_texts.h"
#include "core/library/app_state.h"
#include "core/stick/device.h"

#include <QComboBox>

#include <algorithm>

namespace korvi {

void FillDriveBox(QComboBox* box, AppState& app)
{
    box->clear();
    for (const platform::Volume& v : GetVolumeSource(app).mounts()) {
        // The system's own mounts ("/", /dev/shm, ...) can never be the stick.
        if (!v.removable || v.mountPoint == "/")
            continue;
        const QString mount = QString::fromStdString(v.mountPoint);
        box->addItem(mount, mount);
    }
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

void SelectDrive(QComboBox* box, const std::string& mountPoint)
{
    const QString mount = QString::fromStdString(mountPoint);
    int i = box->findData(mount);
    if (i < 0) {
        box->addItem(mount, mount);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

std::string SelectedDrive(const QComboBox* box)
{
    return box->currentIndex() < 0 ? std::string() : box->currentData().toString().toStdString();
}

void LoadFirmwareList(QComboBox* box, AppState& app, const std::string& file)
{
    std::string error;
    std::optional<std::string> text = ReadSetupTextFile(file, &error);
    if (!text)
        WriteLog(app, "Firmware list not read (" + error + "): the built-in list is used", "ERROR");
    const std::vector<std::string> versions =
        text ? ParseFirmwareList(*text) : DefaultFirmwareList();
    int longest = 0;
    for (const std::string& v : versions) {
        box->addItem(QString::fromStdString(v));
        longest = std::max(longest, static_cast<int>(box->itemText(box->count() - 1).size()));
    }
    box->setCurrentIndex(-1);
    // As wide as its longest version, whatever the font.
    box->setMinimumContentsLength(longest);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void ShowFirmware(QComboBox* box, const QString& firmware)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == firmware) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // Not a version of the list (a data file without one reads as "PSP"): nothing is
    // shown, so that OK does not write a made-up version back.
    box->setCurrentIndex(-1);
    if (box->isEditable())
        box->clearEditText();
}

} // namespace korvi
