#pragma once
// frmThumb, "Assign Thumbnail": the user picks a picture for one or several videos; the
// window turns it into a thumbnail file at once (shown in the preview) and OK gives every
// video that path. A thumbnail made here stays pending until OK: a further Browse that
// makes a new one, Cancel and closing the window delete it. A file the window did not
// make is never deleted.
//
// For a selection whose videos have different thumbnails the preview shows the mixed
// placeholder and the path box stays empty; OK with an empty path then leaves each
// video's own thumbnail as it was.

#include "core/library/jobs.h"
#include "ui/host/korvi_window.h"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvi {

struct AppState;

class frmThumb : public KorviWindow {
    Q_OBJECT
public:
    // `assigned` runs after OK has stored the path, with the ids it was stored for.
    frmThumb(AppState& app, std::function<void(const std::vector<std::string>&)> assigned,
             QWidget* parent = nullptr);

    QLabel* Label1() const { return Label1_; }
    QLineEdit* txtPath() const { return txtPath_; }
    QLabel* imgThumb() const { return imgThumb_; }
    QPushButton* cmdBrowse() const { return cmdBrowse_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // Starts afresh for these ids with the thumbnail they share (empty: none; `mixed`:
    // they have different ones) and shows the window. The result is always empty.
    std::string GetNewThumbPath(const std::string& sCurrThumbPath,
                                const std::vector<std::string>& sDBIDsToMod, bool mixed = false);

    // The thumbnail file made from a picture, or "" with `error` saying why.
    std::string ConvertToTHM(const std::string& sSourcePic, std::string* error = nullptr);
    std::string GetNextFreeThumbName() const;

    const std::vector<std::string>& sThumbDBIDs() const { return sThumbDBIDs_; }
    const std::string& sNewThumbPath() const { return sNewThumbPath_; }

    void cmdBrowse_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void formUnload() override;

private:
    void Form_Load();
    // The preview: a picture scaled to the thumbnail size, or a placeholder as it is.
    void ShowPreview(const std::string& path, bool scaled);
    void DiscardPending();

    AppState& app_;
    std::function<void(const std::vector<std::string>&)> assigned_;
    // The thumbnail of a Browse arrived (its path, or "" with the error).
    void ThumbnailMade(const std::string& made, const std::string& error);
    // Tells a Browse's thumbnail that arrives late from the current one.
    JobGeneration making_;
    std::vector<std::string> sThumbDBIDs_;
    std::string sNewThumbPath_;
    bool mixed_ = false;

    QLabel* Label1_;
    QLineEdit* txtPath_;
    QLabel* imgThumb_;
    QPushButton* cmdBrowse_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

} // namespace korvi
