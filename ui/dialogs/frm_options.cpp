/*
 * Builds the options window: a tab bar over a page that stacks the option panels in one grid cell.
 * Only the panel whose tag equals the current tab's data is visible. Form_Load sets the warning
 * text, shows the first tab's panel and loads the boxes from app_.options through ShowOptions. OK
 * writes the boxes back with ApplyOptions and closes; Cancel only closes. The firmware gate reads
 * the device state as it is when ShowOptions runs.
 */
#include "ui/dialogs/frm_options.h"

#include "controls/style_apply.h"
#include "controls/twips.h"
#include "core/library/app_state.h"
#include "core/stick/firmware.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

namespace korvi {

namespace {

// The lowest firmware with the 2.80 video folder.
constexpr const char* kVideoFolderFirmware = "2.80";

// A check box with its design name, placed in the given frame's layout.
QCheckBox* Box(const char* name, const char* caption, QWidget* parent, QLayout* layout)
{
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    layout->addWidget(c);
    return c;
}

// A frame with its boxes one under the other.
QGroupBox* Frame(const char* name, const char* caption, QWidget* parent, QLayout* into)
{
    auto* f = new QGroupBox(QString::fromLatin1(caption), parent);
    f->setObjectName(QString::fromLatin1(name));
    new QVBoxLayout(f);
    into->addWidget(f);
    return f;
}

// A panel named picOptions<index>, with an empty vertical layout; tbsOptions_Click compares its
// tag property with the tab data.
QWidget* Panel(int index, const char* tag, QWidget* parent)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QStringLiteral("picOptions%1").arg(index));
    p->setProperty("tag", QString::fromLatin1(tag));
    new QVBoxLayout(p);
    return p;
}

} // namespace

frmOptions::frmOptions(AppState& app, QWidget* parent) : KorviWindow(parent), app_(app)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));

    tbsOptions_ = new QTabBar(this);
    tbsOptions_->setObjectName(QStringLiteral("tbsOptions"));
    struct Tab {
        const char* caption;
        const char* key;
        const char* tip;
    };
    // Each tab's data key equals one real panel's tag: general, scan or transfer.
    for (const Tab& t : {Tab{"General", "general", "General Korvi Options"},
                         Tab{"Scan", "scan", "Options relating to scanning for media"},
                         Tab{"Transfer", "transfer", ""}}) {
        const int i = tbsOptions_->addTab(QString::fromLatin1(t.caption));
        tbsOptions_->setTabData(i, QString::fromLatin1(t.key));
        tbsOptions_->setTabToolTip(i, QString::fromLatin1(t.tip));
    }

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("picPanels"));
    auto* stack = new QGridLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);

    // Panel indices follow the design: general is 4, scan 0 and transfer 5, while 1 to 3 are
    // samples.
    QWidget* general = picOptions_[4] = Panel(4, "general", page);
    QGroupBox* frame2 = Frame("Frame2", "DB General", general, general->layout());
    chkGeneral_ZipGroup_ = Box("chkGeneral_ZipGroup", "Create a group when adding a zip file",
                               frame2, frame2->layout());

    QWidget* scan = picOptions_[0] = Panel(0, "scan", page);
    QGroupBox* sample1 = Frame("fraSample1", "General", scan, scan->layout());
    chkScan_AutoGroup_ = Box("chkScan_AutoGroup", "Create groups from the scanned folder structure",
                             sample1, sample1->layout());
    QGroupBox* frame1 = Frame("Frame1", "Background Scan", scan, scan->layout());
    chkScan_ScanOnStart_ = Box("chkScan_ScanOnStart", "Perform a scan when Korvi is started",
                               frame1, frame1->layout());
    chkScan_Hidden_ =
        Box("chkScan_Hidden", "Add \"Hidden\" files to the DB", frame1, frame1->layout());

    QWidget* transfer = picOptions_[5] = Panel(5, "transfer", page);
    QGroupBox* frame3 = Frame("Frame3", "Video", transfer, transfer->layout());
    chkTrans_280Vid_ =
        Box("chkTrans_280Vid", "Use FW 2.80 Video folder ", frame3, frame3->layout());
    labVidWarn_ = new QLabel(frame3);
    labVidWarn_->setObjectName(QStringLiteral("labVidWarn"));
    labVidWarn_->setWordWrap(true);
    frame3->layout()->addWidget(labVidWarn_);

    // Three sample panels of the design, never shown.
    for (int i = 1; i <= 3; ++i) {
        // The samples have an empty tag, so tbsOptions_Click never shows them. They still fill
        // picOptions_, so all six entries are set, which that loop needs because it calls every
        // one.
        QWidget* sample = picOptions_[static_cast<std::size_t>(i)] = Panel(i, "", page);
        // Frame names and captions run one above the panel index: panel 1 gets fraSample2 and
        // "Sample 2".
        Frame(QStringLiteral("fraSample%1").arg(i + 1).toLatin1().constData(),
              QStringLiteral("Sample %1").arg(i + 1).toLatin1().constData(), sample,
              sample->layout());
        sample->hide();
    }
    // The three real panels share grid cell 0,0 and overlap, so visibility decides which one is
    // seen; the stretch keeps their frames at the top.
    for (int i : {4, 0, 5}) {
        QWidget* p = picOptions_[static_cast<std::size_t>(i)];
        static_cast<QVBoxLayout*>(p->layout())->addStretch(1);
        stack->addWidget(p, 0, 0);
    }

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);

    auto* top = new QVBoxLayout(this);
    top->addWidget(tbsOptions_);
    top->addWidget(page, 1);
    top->addLayout(buttons);
    setMinimumSize(TwipsSize(6000, 4200));

    // The window sees these before its controls do.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // Shift+Tab can arrive as Backtab or as Tab with Shift, so both are bound to the previous tab.
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    auto* previousTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, [this] { StepTab(1); });
    connect(previous, &QShortcut::activated, this, [this] { StepTab(-1); });
    connect(previousTab, &QShortcut::activated, this, [this] { StepTab(-1); });

    connect(tbsOptions_, &QTabBar::currentChanged, this, &frmOptions::tbsOptions_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);
    Form_Load();
}

void frmOptions::Form_Load()
{
    ApplyStyle(this, app_.gStyle);
    labVidWarn_->setText(
        QStringLiteral("This option requires a PSP with firmware version greater that 2.80") +
        QStringLiteral("\n\n") +
        QStringLiteral("Check Tools > Modify / Setup PSP Settings to check or edit your FW "
                       "version"));
    // Called directly because the first tab was added before the signal was connected; without it
    // all three panels would show over each other until a tab is clicked.
    tbsOptions_Click();
    ShowOptions();
}

void frmOptions::ShowOptions()
{
    const Options& o = app_.options;
    chkGeneral_ZipGroup_->setChecked(o.gGroupZip);
    chkScan_AutoGroup_->setChecked(o.gAutoGroup);
    chkScan_ScanOnStart_->setChecked(o.gScanOnAppStart);
    chkScan_Hidden_->setChecked(o.gAddHiddenFiles);
    chkTrans_280Vid_->setChecked(o.gUse280VidFolder);
    // Enabled first, so a later call made after the gate no longer applies undoes an earlier
    // disable.
    chkTrans_280Vid_->setEnabled(true);
    // Without a connected device, the box keeps the stored value.
    if (!app_.device.gPSPConnected)
        return;
    // Below 2.80 the box is disabled and cleared, so a following OK stores false in
    // gUse280VidFolder.
    if (!FirmwareAtLeast(app_.device.gPSPFirmware, kVideoFolderFirmware)) {
        chkTrans_280Vid_->setEnabled(false);
        chkTrans_280Vid_->setChecked(false);
    }
}

void frmOptions::ApplyOptions()
{
    Options& o = app_.options;
    o.gGroupZip = chkGeneral_ZipGroup_->isChecked();
    o.gAutoGroup = chkScan_AutoGroup_->isChecked();
    o.gScanOnAppStart = chkScan_ScanOnStart_->isChecked();
    o.gAddHiddenFiles = chkScan_Hidden_->isChecked();
    o.gUse280VidFolder = chkTrans_280Vid_->isChecked();
}

void frmOptions::tbsOptions_Click()
{
    const QString key = tbsOptions_->tabData(tbsOptions_->currentIndex()).toString();
    // An empty key, as from a tab without data, hides every panel.
    for (QWidget* p : picOptions_)
        p->setVisible(p->property("tag").toString() == key && !key.isEmpty());
}

void frmOptions::StepTab(int step)
{
    const int n = tbsOptions_->count();
    // Adding n before the modulo keeps the index non-negative. With 3 tabs, step -1 from index 0
    // gives (0 - 1 + 3) % 3 = 2, the last tab; step 1 from index 2 gives 0.
    tbsOptions_->setCurrentIndex((tbsOptions_->currentIndex() + step + n) % n);
}

void frmOptions::cmdOK_Click()
{
    // The values are copied only here; Cancel closes without this step.
    ApplyOptions();
    close();
}

} // namespace korvi
