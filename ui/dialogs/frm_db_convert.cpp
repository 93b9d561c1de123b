/*
 * Offers two ways past an old db.txt: convert it into db.xml, or keep the existing db.xml. Both
 * buttons end in restart, which closes the window, removes db.txt and runs start-up again.
 * Conversion log lines are held back until then because the run log only opens at start-up. A
 * failed conversion keeps the window open and leaves both files untouched.
 */
#include "ui/dialogs/frm_db_convert.h"

#include "controls/twips.h"
#include "core/app/app_life.h"
#include "core/library/app_state.h"
#include "core/library/db_convert.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace korvi {

namespace {

// Shown in labDesc as separate paragraphs, in this order.
const char* const kParagraphs[4] = {
    "Korvi has detected an older version of the Korvi DB.",
    "From V1.7 onwards, Korvi has changed to a newer, faster and more efficient DB structure",
    "You can either convert the old DB to the new format, preserving all the media, groups "
    "and metadata from it, or Korvi can create a clean DB to start afresh with",
    "What would you like Korvi to do?",
};

} // namespace

frmDBConvert::frmDBConvert(AppState& app, QWidget* parent) : KorviWindow(parent), app_(app)
{
    setObjectName(QStringLiteral("frmDBConvert"));
    setWindowTitle(QStringLiteral("Convert Old DB"));

    Frame1_ = new QGroupBox(QString(), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    labDesc_ = new QLabel(Frame1_);
    labDesc_->setObjectName(QStringLiteral("labDesc"));
    // Plain text keeps the paragraphs from ever being read as rich-text markup. The fixed width
    // makes the word-wrapped description set the frame's width.
    labDesc_->setTextFormat(Qt::PlainText);
    labDesc_->setWordWrap(true);
    labDesc_->setFixedWidth(TwipsToPixelsX(5400));
    pgbConvert_ = new QProgressBar(Frame1_);
    pgbConvert_->setObjectName(QStringLiteral("pgbConvert"));
    pgbConvert_->setRange(0, 100);
    pgbConvert_->setValue(0);
    pgbConvert_->setTextVisible(false);

    auto* frame = new QVBoxLayout(Frame1_);
    frame->addWidget(labDesc_);
    frame->addSpacing(TwipsToPixelsY(120));
    frame->addWidget(pgbConvert_);

    cmdConvert_ = new QPushButton(QStringLiteral("Convert Old DB"), this);
    cmdConvert_->setObjectName(QStringLiteral("cmdConvert"));
    cmdConvert_->setMinimumSize(TwipsSize(2055, 375));
    cmdConvert_->setDefault(true);
    cmdQuit_ = new QPushButton(QStringLiteral("Create New Blank DB"), this);
    cmdQuit_->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit_->setMinimumSize(TwipsSize(2055, 375));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdConvert_);
    buttons->addWidget(cmdQuit_);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(TwipsToPixelsX(120), TwipsToPixelsY(120), TwipsToPixelsX(120),
                            TwipsToPixelsY(120));
    top->addWidget(Frame1_);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdConvert_, &QPushButton::clicked, this, &frmDBConvert::cmdConvert_Click);
    connect(cmdQuit_, &QPushButton::clicked, this, &frmDBConvert::cmdQuit_Click);
    Form_Load();
}

void frmDBConvert::Form_Load()
{
    QString text;
    for (const char* paragraph : kParagraphs) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QString::fromUtf8(paragraph);
    }
    labDesc_->setText(text);
}

void frmDBConvert::cmdConvert_Click()
{
    // The run log of the new run opens only at start-up: lines noted now are written then.
    std::vector<std::pair<std::string, std::string>> notes;
    // Stands in for the run log during conversion: each message and category that ConvertDBToXML
    // reports is stored in order, for restart to write later.
    auto log = [&notes](const std::string& message, const std::string& category) {
        notes.emplace_back(message, category);
    };
    std::string error;
    // On failure, `error` holds the reason, which is put into the message. Returning here leaves
    // the window open, so the user can try again or choose a blank DB.
    if (!ConvertDBToXML(app_.appDir / "db.txt", app_.appDir / "db.xml", &error, log)) {
        app_.ui().messageBox("The old database could not be converted: " + error +
                                 ".\ndb.txt and db.xml have been left as they were.",
                             MsgButtons::OK, MsgIcon::Critical);
        return;
    }
    notes.emplace_back("Old DB converted", "convert db");
    restart(std::move(notes));
}

void frmDBConvert::cmdQuit_Click()
{
    restart({});
}

void frmDBConvert::restart(std::vector<std::pair<std::string, std::string>> notes)
{
    AppState& app = app_; // the window goes away once closed
    close();
    const std::filesystem::path old = app.appDir / "db.txt";
    // ec stays clear when db.txt is simply absent, because remove then returns false without an
    // error, so a missing file adds no note. A directory of that name adds a note with no error
    // text.
    std::error_code ec;
    // One file only: a folder of that name is left alone.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(old, ec)) ||
        (!std::filesystem::remove(old, ec) && ec))
        notes.emplace_back("db.txt could not be deleted" + (ec ? ": " + ec.message() : ""),
                           "convert db");
    // If StartApp reports failure, the collected notes are dropped unwritten.
    if (!StartApp(app))
        return;
    // Written only now, so that they land in the log of the run just started.
    for (const auto& [message, category] : notes)
        WriteLog(app, message, category);
}

} // namespace korvi
