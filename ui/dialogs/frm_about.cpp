/*
 * Builds the about box in code. A first frame holds the emblem, the product name in a bold font at
 * twice the size, the description, the version and the creator text. Below come the
 * acknowledgements heading and a second frame with one logo and credit row per kCredits entry,
 * then a bottom line above OK. The five separator lines are created up front in the design colour
 * and then moved into place. Form_Load, called last by the constructor, fills the creator text and
 * lightens the first four lines. The fixed size constraint makes the window exactly as large as
 * its contents need.
 */
#include "ui/dialogs/frm_about.h"

#include "controls/line_control.h"
#include "controls/ole_color.h"
#include "controls/twips.h"
#include "ui/views/artwork.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvi {

namespace {

// One library credit: the built-in logo to draw, the object names given to its logo and text
// labels, and the credit text, which is two lines long.
struct Credit {
    artwork::Logo logo;
    const char* logoName;
    const char* labelName;
    const char* text;
};

// Read in order by the constructor; its four entries fill the four slots of logos_ and credits_.
const Credit kCredits[4] = {
    {artwork::Logo::Qt, "imgQt", "labQt",
     "Qt 6: windows, dialogs and controls.\n"
     "The Qt Company Ltd. and contributors, LGPL 3."},
    {artwork::Logo::Pugixml, "imgPugixml", "labPugixml",
     "pugixml: the XML database and its XPath queries.\n"
     "Arseny Kapoulkine, MIT licence."},
    {artwork::Logo::FreeImage, "imgFreeImage", "labFreeImage",
     "FreeImage: picture reading, scaling and thumbnails.\n"
     "The FreeImage project, FreeImage Public License."},
    {artwork::Logo::Libarchive, "imgLibarchive", "labLibarchive",
     "libarchive: zip and RAR archive reading.\n"
     "Tim Kientzle and contributors, BSD licence."},
};

// The line colour the separators are designed with; Form_Load lightens four of them.
const QColor kDesignLineColor(128, 128, 128);

} // namespace

frmAbout::frmAbout(QWidget* parent) : KorviWindow(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Korvi"));

    // All five lines start with this window as parent and with the design colour; each one is
    // reparented into its frame or layout further down.
    for (int i = 0; i < 5; ++i) {
        lines_[static_cast<std::size_t>(i)] = new LineControl(Qt::Horizontal, this);
        lines_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("Line%1").arg(i + 1));
        lines_[static_cast<std::size_t>(i)]->setLineColor(kDesignLineColor);
    }

    // Frame 1: the program.
    Frame1_ = new QGroupBox(QString(), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    imgKorvi_ = new QLabel(Frame1_);
    imgKorvi_->setObjectName(QStringLiteral("imgKorvi"));
    imgKorvi_->setPixmap(artwork::Emblem(64));
    imgKorvi_->setFixedSize(64, 64);
    labProduct_ = new QLabel(QStringLiteral("Korvi"), Frame1_);
    labProduct_->setObjectName(QStringLiteral("labProduct"));
    QFont big = labProduct_->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    labProduct_->setFont(big);
    labDescription_ = new QLabel(QStringLiteral("Media library manager for the PSP"), Frame1_);
    labDescription_->setObjectName(QStringLiteral("labDescription"));
    labVersion_ = new QLabel(QStringLiteral("Version 2.0"), Frame1_);
    labVersion_->setObjectName(QStringLiteral("labVersion"));
    labCreator_ = new QLabel(Frame1_);
    labCreator_->setObjectName(QStringLiteral("labCreator"));
    labCreator_->setTextFormat(Qt::PlainText);
    // The first line goes inside the program frame, between the version label and the creator
    // text.
    lines_[0]->setParent(Frame1_);

    auto* f1 = new QGridLayout(Frame1_);
    f1->setHorizontalSpacing(TwipsToPixelsX(240));
    // The emblem spans rows 0 to 2 of column 0, beside the three text labels; the line and the
    // creator text then span both columns.
    f1->addWidget(imgKorvi_, 0, 0, 3, 1, Qt::AlignTop);
    f1->addWidget(labProduct_, 0, 1);
    f1->addWidget(labDescription_, 1, 1);
    f1->addWidget(labVersion_, 2, 1);
    f1->addWidget(lines_[0], 3, 0, 1, 2);
    f1->addWidget(labCreator_, 4, 0, 1, 2);
    f1->setColumnStretch(1, 1);

    labAcknowledgements_ = new QLabel(QStringLiteral("Acknowledgements"), this);
    labAcknowledgements_->setObjectName(QStringLiteral("labAcknowledgements"));
    QFont bold = labAcknowledgements_->font();
    bold.setBold(true);
    labAcknowledgements_->setFont(bold);

    // Frame 2: the libraries, one row each, separated by lines.
    Frame2_ = new QGroupBox(QString(), this);
    Frame2_->setObjectName(QStringLiteral("Frame2"));
    auto* f2 = new QGridLayout(Frame2_);
    f2->setHorizontalSpacing(TwipsToPixelsX(240));
    int row = 0;
    // Rows alternate between a credit and a separator, with none after the last credit: the
    // credits land on rows 0, 2, 4 and 6, and lines_[1], lines_[2] and lines_[3] on rows 1, 3 and
    // 5.
    for (int i = 0; i < 4; ++i) {
        const Credit& c = kCredits[i];
        auto* logo = new QLabel(Frame2_);
        logo->setObjectName(QString::fromLatin1(c.logoName));
        logo->setPixmap(artwork::LibraryLogo(c.logo, 40));
        logo->setFixedSize(40, 40);
        // The text holds a newline and is shown as plain text, so each credit takes two lines
        // beside its 40-pixel logo.
        auto* credit = new QLabel(QString::fromUtf8(c.text), Frame2_);
        credit->setObjectName(QString::fromLatin1(c.labelName));
        credit->setTextFormat(Qt::PlainText);
        logos_[static_cast<std::size_t>(i)] = logo;
        credits_[static_cast<std::size_t>(i)] = credit;
        f2->addWidget(logo, row, 0, Qt::AlignVCenter);
        f2->addWidget(credit, row, 1, Qt::AlignVCenter);
        ++row;
        if (i < 3) {
            LineControl* line = lines_[static_cast<std::size_t>(i + 1)];
            line->setParent(Frame2_);
            f2->addWidget(line, row, 0, 1, 2);
            ++row;
        }
    }
    f2->setColumnStretch(1, 1);

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setMinimumSize(TwipsSize(1215, 375));
    cmdOK_->setDefault(true);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(TwipsToPixelsX(180), TwipsToPixelsY(120), TwipsToPixelsX(180),
                            TwipsToPixelsY(180));
    top->addWidget(Frame1_);
    top->addSpacing(TwipsToPixelsY(60));
    top->addWidget(labAcknowledgements_);
    top->addWidget(Frame2_);
    top->addSpacing(TwipsToPixelsY(60));
    // lines_[4] sits outside both frames, above the OK row, and keeps the design colour, since
    // Form_Load lightens only lines_[0] to lines_[3].
    top->addWidget(lines_[4]);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK_, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    Form_Load();
}

// Runs once, at the end of the constructor, when every label and line already exists.
void frmAbout::Form_Load()
{
    // Two lines: the author credit and a contact line.
    labCreator_->setText(QString::fromLatin1(kAuthorCredit) + QLatin1Char('\n') +
                         QString::fromLatin1(kContactLine));
    // lines_[0] to lines_[3], the ones inside the two frames, change from the design grey to a
    // lighter grey; the bottom line keeps its colour.
    for (int i = 0; i < 4; ++i)
        lines_[static_cast<std::size_t>(i)]->setLineColor(OleToQColor(OleRGB(192, 192, 192)));
}

void frmAbout::cmdOK_Click()
{
    // Closes the window and does nothing else: the about box saves and returns nothing.
    close();
}

} // namespace korvi
