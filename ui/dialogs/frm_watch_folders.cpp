/*
 * Edits the watch folders held in app_.gDBDoc. SetupForm fills the list and the scan-delay box
 * from the library. Selecting a folder loads its three kind flags into the check boxes, and a user
 * click on a box writes that flag straight into gDBDoc. Adding and removing folders also change
 * gDBDoc at once. OK stores the chosen delay, reloads the watch folders through LoadWatchFolders,
 * emits saved() and closes. The bCanUpdate flag stops flag writes until a folder's flags have been
 * loaded.
 */
#include "ui/dialogs/frm_watch_folders.h"

#include "controls/browse_folder.h"
#include "controls/twips.h"
#include "core/library/app_state.h"
#include "core/library/options.h"
#include "core/scan/watch_folders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvi {

namespace {

// Every button is given the same minimum size, stated in twips.
QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(TwipsSize(1215, 375));
    return b;
}

QCheckBox* Box(const char* name, const char* caption, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

} // namespace

frmWatchFolders::frmWatchFolders(AppState& app, QWidget* parent) : KorviWindow(parent), app_(app)
{
    setObjectName(QStringLiteral("frmWatchFolders"));
    setWindowTitle(QStringLiteral("Watch Folders"));

    Label1_ = new QLabel(QStringLiteral("These folders are monitored for new media files at "
                                        "regular intervals, and are automattically added to "
                                        "the DB"),
                         this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    Label1_->setWordWrap(true);
    lstFolders_ = new QListWidget(this);
    lstFolders_->setObjectName(QStringLiteral("lstFolders"));
    lstFolders_->setMinimumSize(TwipsSize(4935, 2175));
    cmdAddFolder_ = Button("cmdAddFolder", "+ Folder", this);
    cmdDelFolder_ = Button("cmdDelFolder", "-  Folder", this);

    Frame1_ = new QGroupBox(QStringLiteral("Watch the selected folder for..."), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    chkMusic_ = Box("chkMusic", "Music", Frame1_);
    chkPhoto_ = Box("chkPhoto", "Photos", Frame1_);
    chkVideo_ = Box("chkVideo", "Videos", Frame1_);
    auto* f1 = new QHBoxLayout(Frame1_);
    f1->addWidget(chkMusic_);
    f1->addWidget(chkPhoto_);
    f1->addWidget(chkVideo_);
    f1->addStretch(1);

    Frame2_ = new QGroupBox(QStringLiteral("Options"), this);
    Frame2_->setObjectName(QStringLiteral("Frame2"));
    Label2_ = new QLabel(QStringLiteral("Scan folders every"), Frame2_);
    Label2_->setObjectName(QStringLiteral("Label2"));
    cmbScanDelay_ = new QComboBox(Frame2_);
    cmbScanDelay_->setObjectName(QStringLiteral("cmbScanDelay"));
    // Each entry carries its value from kScanDelays as item data. SetupForm and SaveData look
    // entries up by that data, never by the text. No entry is current until SetupForm picks the
    // stored delay.
    const char* const delays[] = {"1 Minute", "5 Minutes", "30 Minutes", "1 Hour"};
    for (int i = 0; i < 4; ++i)
        cmbScanDelay_->addItem(QString::fromLatin1(delays[i]), kScanDelays[i]);
    cmbScanDelay_->setCurrentIndex(-1);
    auto* f2 = new QHBoxLayout(Frame2_);
    f2->addWidget(Label2_);
    f2->addWidget(cmbScanDelay_);
    f2->addStretch(1);

    cmdOK_ = Button("cmdOK", "OK", this);
    cmdOK_->setDefault(true);
    cmdCancel_ = Button("cmdCancel", "Cancel", this);

    auto* folderButtons = new QVBoxLayout;
    folderButtons->addWidget(cmdAddFolder_);
    folderButtons->addWidget(cmdDelFolder_);
    folderButtons->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(lstFolders_, 1);
    list->addLayout(folderButtons);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Label1_);
    top->addLayout(list, 1);
    top->addWidget(Frame1_);
    top->addWidget(Frame2_);
    top->addLayout(buttons);

    connect(lstFolders_, &QListWidget::itemSelectionChanged, this,
            &frmWatchFolders::lstFolders_Click);
    connect(chkMusic_, &QCheckBox::clicked, this,
            [this] { chkFlag_Click(chkMusic_, WatchKind::Music); });
    connect(chkPhoto_, &QCheckBox::clicked, this,
            [this] { chkFlag_Click(chkPhoto_, WatchKind::Photo); });
    connect(chkVideo_, &QCheckBox::clicked, this,
            [this] { chkFlag_Click(chkVideo_, WatchKind::Video); });
    connect(cmdAddFolder_, &QPushButton::clicked, this, &frmWatchFolders::cmdAddFolder_Click);
    connect(cmdDelFolder_, &QPushButton::clicked, this, &frmWatchFolders::cmdDelFolder_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmWatchFolders::cmdOK_Click);
    // Cancel only closes, so SaveData does not run: the delay is not stored and LoadWatchFolders
    // is not called. Folder and flag edits were already written to gDBDoc.
    connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);
    SetupForm();
}

void frmWatchFolders::SetupForm()
{
    bCanUpdate = false;
    lstFolders_->clear();
    for (const std::string& path : WatchFolderPaths(app_.gDBDoc))
        lstFolders_->addItem(QString::fromStdString(path));
    // If gScanDelay is not one of the four values, findData gives -1 and the box stays empty.
    // SaveData then leaves the stored delay alone.
    cmbScanDelay_->setCurrentIndex(cmbScanDelay_->findData(static_cast<int>(app_.gScanDelay)));
}

std::string frmWatchFolders::SelectedPath() const
{
    const QList<QListWidgetItem*> selected = lstFolders_->selectedItems();
    // Only the first selected item is used, and "" means nothing is selected.
    return selected.isEmpty() ? std::string() : selected.first()->text().toStdString();
}

void frmWatchFolders::lstFolders_Click()
{
    const std::string path = SelectedPath();
    if (path.empty())
        return;
    // The flag is off while the boxes are set. It turns on only after they match this folder,
    // which enables writes in chkFlag_Click.
    bCanUpdate = false;
    chkPhoto_->setChecked(GetWatchFlag(app_.gDBDoc, path, WatchKind::Photo) != 0);
    chkVideo_->setChecked(GetWatchFlag(app_.gDBDoc, path, WatchKind::Video) != 0);
    chkMusic_->setChecked(GetWatchFlag(app_.gDBDoc, path, WatchKind::Music) != 0);
    bCanUpdate = true;
}

// With no folder selected, the box is unticked again and nothing is stored.
void frmWatchFolders::chkFlag_Click(QCheckBox* box, WatchKind kind)
{
    const std::string path = SelectedPath();
    if (path.empty()) {
        box->setChecked(false);
        return;
    }
    if (bCanUpdate)
        SetWatchFlag(app_.gDBDoc, path, kind, box->isChecked());
}

void frmWatchFolders::cmdAddFolder_Click()
{
    const QString chosen =
        BrowseFolder(this, QString(), QStringLiteral("Please select a folder:"), false, false);
    if (chosen.isEmpty())
        return;
    const std::string path = chosen.toStdString();
    // A false result leaves the list unchanged and selects the matching entry, found by SameFolder
    // rather than by equal text.
    if (!AddWatchFolder(app_.gDBDoc, path)) {
        // Watched already: the folder's entry is shown instead of a second one.
        for (int i = 0; i < lstFolders_->count(); ++i) {
            if (SameFolder(lstFolders_->item(i)->text().toStdString(), path)) {
                lstFolders_->setCurrentRow(i);
                break;
            }
        }
        return;
    }
    lstFolders_->addItem(chosen);
}

void frmWatchFolders::cmdDelFolder_Click()
{
    const QList<QListWidgetItem*> selected = lstFolders_->selectedItems();
    if (selected.isEmpty())
        return;
    // bCanUpdate goes off, and clearSelection leaves no folder selected, so flag clicks write
    // nothing until another folder is chosen. takeItem hands the item to the caller, which is why
    // it is deleted here.
    bCanUpdate = false;
    RemoveWatchFolder(app_.gDBDoc, selected.first()->text().toStdString());
    delete lstFolders_->takeItem(lstFolders_->row(selected.first()));
    lstFolders_->clearSelection();
}

void frmWatchFolders::SaveData()
{
    // An empty delay box (index -1) stores no delay.
    if (cmbScanDelay_->currentIndex() >= 0)
        SetWatchDelay(app_.gDBDoc, cmbScanDelay_->currentData().toInt());
    LoadWatchFolders(app_);
}

void frmWatchFolders::cmdOK_Click()
{
    SaveData();
    // saved() is emitted after SaveData, so listeners see the stored delay and the reloaded
    // folders.
    emit saved();
    close();
}

} // namespace korvi
