#include "ui/dialogs/frm_add_hb.h"

#include "controls/browse_folder.h"
#include "controls/qt_text.h"
#include "controls/style_apply.h"
#include "controls/twips.h"
#include "core/adding.h"
#include "core/app_state.h"
#include "readers/pbp.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvi {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoShortName = "NO SHORT NAME NEEDED";
constexpr const char* kFormatSingle = "V1.0 / V2.X / GTA Exploit";
constexpr const char* kFormatPair = "V1.5 / KXPloit";

std::string Trimmed(const QLineEdit* box)
{
    return box->text().trimmed().toStdString();
}

template <class T> T* Make(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text)
{
    auto* l = Make<QLabel>(parent, name);
    l->setText(QString::fromLatin1(text));
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = Make<QPushButton>(parent, name);
    b->setText(QString::fromLatin1(text));
    return b;
}

} // namespace

frmAddHB::frmAddHB(AppState& app, std::function<void()> added, QWidget* parent)
    : KorviWindow(parent), app_(app), added_(std::move(added))
{
    setObjectName(QStringLiteral("frmAddHB"));
    setWindowTitle(QStringLiteral("Add Homebrew"));

    Frame1_ = Make<QGroupBox>(this, "Frame1");
    Label7_ = MakeLabel(Frame1_, "Label7",
                        "Specify the homebrew folder path first, and most of the other fields "
                        "should fill out automatically");
    Label7_->setWordWrap(true);
    QLabel* label1 = MakeLabel(Frame1_, "Label1", "Homebrew Folder Path");
    txtPath_ = Make<QLineEdit>(Frame1_, "txtPath");
    txtPath_->setMinimumWidth(TwipsToPixelsX(4800));
    cmdPathBrowse_ = MakeButton(Frame1_, "cmdPathBrowse", "Browse...");
    QLabel* label2 = MakeLabel(Frame1_, "Label2", "Name");
    txtName_ = Make<QLineEdit>(Frame1_, "txtName");
    QLabel* label4 = MakeLabel(Frame1_, "Label4", "Detected Format");
    txtFormat_ = Make<QLineEdit>(Frame1_, "txtFormat");
    QLabel* label3 = MakeLabel(Frame1_, "Label3", "Short Name");
    txtShortname_ = Make<QLineEdit>(Frame1_, "txtShortname");
    QLabel* label5 = MakeLabel(Frame1_, "Label5", "Icon Path");
    txtIconPath_ = Make<QLineEdit>(Frame1_, "txtIconPath");
    cmdIconBrowse_ = MakeButton(Frame1_, "cmdIconBrowse", "Browse...");
    QLabel* label6 = MakeLabel(Frame1_, "Label6", "Background Path");
    txtBackPath_ = Make<QLineEdit>(Frame1_, "txtBackPath");
    cmdBackBrowse_ = MakeButton(Frame1_, "cmdBackBrowse", "Browse...");
    // The console shows the icon at 144 by 80 and the background at 480 by 272; the
    // previews are half that size for the background.
    picIcon_ = Make<QLabel>(Frame1_, "picIcon");
    picIcon_->setFixedSize(144, 80);
    picIcon_->setFrameShape(QFrame::Box);
    picIcon_->setScaledContents(true);
    picBack_ = Make<QLabel>(Frame1_, "picBack");
    picBack_->setFixedSize(240, 136);
    picBack_->setFrameShape(QFrame::Box);
    picBack_->setScaledContents(true);

    auto* grid = new QGridLayout(Frame1_);
    grid->addWidget(Label7_, 0, 0, 1, 3);
    const std::pair<QLabel*, QWidget*> rows[] = {
        {label1, txtPath_},      {label2, txtName_},     {label4, txtFormat_},
        {label3, txtShortname_}, {label5, txtIconPath_}, {label6, txtBackPath_},
    };
    int row = 1;
    for (const auto& [label, box] : rows) {
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    grid->addWidget(cmdPathBrowse_, 1, 2);
    grid->addWidget(cmdIconBrowse_, 5, 2);
    grid->addWidget(cmdBackBrowse_, 6, 2);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(picIcon_, 0, Qt::AlignTop);
    pictures->addWidget(picBack_, 0, Qt::AlignTop);
    pictures->addStretch(1);
    grid->addLayout(pictures, row, 0, 1, 3);

    cmdOK_ = MakeButton(this, "cmdOK", "OK");
    cmdOK_->setDefault(true);
    cmdCancel_ = MakeButton(this, "cmdCancel", "Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Frame1_);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdPathBrowse_, &QPushButton::clicked, this, &frmAddHB::cmdPathBrowse_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmAddHB::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmAddHB::cmdCancel_Click);
    // A path typed by hand is looked at as a browsed one is, once the typing is done.
    connect(txtPath_, &QLineEdit::editingFinished, this, [this] {
        const std::string path = Trimmed(txtPath_);
        if (!path.empty() && path != detectedPath_)
            DetectAndFill(path);
    });
    Form_Load();
}

void frmAddHB::Form_Load()
{
    ApplyStyle(this, app_.gStyle);
    for (QWidget* w : std::initializer_list<QWidget*>{txtFormat_, txtShortname_, txtIconPath_,
                                                      txtBackPath_, cmdIconBrowse_, cmdBackBrowse_})
        w->setEnabled(false);
}

std::string frmAddHB::GetShortName(const std::string& sName)
{
    return korvi::GetShortName(sName);
}

std::string frmAddHB::GetPrimaryName(const std::string& sSecName)
{
    return korvi::GetPrimaryName(sSecName);
}

void frmAddHB::cmdPathBrowse_Click()
{
    const QString folder = BrowseFolder(this, Q(app_.options.gDefaultDBPath),
                                        QStringLiteral("Select the homebrew folder"), false, false);
    if (folder.isEmpty())
        return;
    txtPath_->setText(folder);
    DetectAndFill(folder.toStdString());
}

void frmAddHB::DetectHBFormat(const std::string& sPath)
{
    format_ = korvi::DetectHBFormat(sPath);
}

bool frmAddHB::DetectAndFill(const std::string& sPath)
{
    detectedPath_ = sPath;
    DetectHBFormat(sPath);
    detected_ = format_.ebootFound;
    if (!detected_) {
        ClearDetails();
        app_.ui().messageBox("No EBOOT.PBP was found in " +
                                 format_.ebootPath.parent_path().string() +
                                 ".\nSelect the folder of the homebrew game.",
                             MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    FillHBDetails();
    return true;
}

void frmAddHB::ClearDetails()
{
    for (QLineEdit* box : {txtName_, txtFormat_, txtShortname_, txtIconPath_, txtBackPath_})
        box->clear();
    txtShortname_->setEnabled(false);
    picIcon_->clear();
    picBack_->clear();
}

void frmAddHB::FillHBDetails()
{
    if (format_.iFormat == 0) {
        txtFormat_->setText(QString::fromLatin1(kFormatSingle));
        txtShortname_->setText(QString::fromLatin1(kNoShortName));
        txtShortname_->setEnabled(false);
    } else {
        txtFormat_->setText(QString::fromLatin1(kFormatPair));
        txtShortname_->setText(Q(GetShortName(format_.name)));
        txtShortname_->setEnabled(true);
    }
    GetPics(format_.ebootPath.string(), detectedPath_);
    txtName_->setText(Q(GetPBPSFOValue(format_.ebootPath, "TITLE")));
    for (QWidget* w : std::initializer_list<QWidget*>{txtIconPath_, txtBackPath_, cmdIconBrowse_,
                                                      cmdBackBrowse_})
        w->setEnabled(true);
}

void frmAddHB::ShowPicture(QLabel* box, QLineEdit* pathBox, const std::string& jpeg)
{
    pathBox->setText(Q(jpeg));
    if (jpeg.empty())
        box->clear();
    else
        box->setPixmap(QPixmap(Q(jpeg)));
}

void frmAddHB::GetPics(const std::string& sEBOOTPath, const std::string& sFolderPath)
{
    for (HBPicture which : {HBPicture::Icon, HBPicture::Background}) {
        std::string error;
        const fs::path jpeg = MakeHomebrewPicture(sEBOOTPath, sFolderPath, which, &error);
        if (!error.empty())
            WriteLog(app_, error, "Add Homebrew");
        if (which == HBPicture::Icon)
            ShowPicture(picIcon_, txtIconPath_, jpeg.string());
        else
            ShowPicture(picBack_, txtBackPath_, jpeg.string());
    }
}

bool frmAddHB::Rename15Folders(const std::string& sShortName)
{
    std::string error;
    if (korvi::Rename15Folders(format_, sShortName, &error))
        return true;
    app_.ui().messageBox("The folders could not be renamed.\n" + error, MsgButtons::OK,
                         MsgIcon::Exclamation);
    return false;
}

void frmAddHB::cmdOK_Click()
{
    // A path typed and not yet looked at is looked at now.
    const std::string path = Trimmed(txtPath_);
    if (!path.empty() && path != detectedPath_ && !DetectAndFill(path))
        return;
    if (Trimmed(txtName_).empty() || path.empty()) {
        app_.ui().messageBox(
            "Ensure that a valid path is present, and that you have entered a name");
        return;
    }
    // Looked at again: the package may have been put there since (else the user is told
    // again why the folder is refused).
    if (!detected_ && !DetectAndFill(path))
        return;
    if (format_.iFormat == 1) {
        const std::string shortName = Trimmed(txtShortname_);
        if (!IsValidFolderName(shortName) || !IsValidFolderName(shortName + "%")) {
            app_.ui().messageBox("Enter a short name that can be the name of one folder: not "
                                 "empty, without / \\ : * ? \" < > |",
                                 MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        if (!Rename15Folders(shortName))
            return;
    }
    SaveData();
}

void frmAddHB::SaveData()
{
    const std::string name = Trimmed(txtName_);
    const std::string path = Trimmed(txtPath_);
    const std::string icon = Trimmed(txtIconPath_);
    const std::string back = Trimmed(txtBackPath_);
    const bool pair = txtShortname_->isEnabled();
    const std::string shortName = pair ? Trimmed(txtShortname_) : std::string();
    const std::string format = pair ? "1.5" : "1.0";
    // Taken now: after the renaming and with the new pictures.
    const std::uint64_t size = FolderSize(path);
    AddHomebrewToDB(app_, name, path, format, size, icon, back, shortName);
    auto added = added_;
    close();
    if (added)
        added();
}

void frmAddHB::cmdCancel_Click()
{
    close();
}

} // namespace korvi
