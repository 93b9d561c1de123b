/*
 * Builds the start-up splash window: a frameless splash-screen window that holds only the splash
 * picture and is sized exactly to it.
 */
#include "ui/dialogs/frm_splash.h"

#include "ui/views/artwork.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvi {

frmSplash::frmSplash(QWidget* parent)
    : KorviWindow(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Korvi"));
    Image1_ = new QLabel(this);
    Image1_->setObjectName(QStringLiteral("Image1"));
    const QPixmap picture = artwork::SplashPicture();
    Image1_->setPixmap(picture);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Image1_);
    // With zero margins and the window fixed to the picture's size, the label fills the whole
    // window.
    setFixedSize(picture.size());
}

} // namespace korvi
