/*
 * Runs a window's close through queryUnload and formUnload: closeEvent asks first, then unloads,
 * sets unloaded_ and emits unloaded(), while forceUnload unloads without asking and schedules
 * deletion. formUnload runs at most once, and a later close of an unloaded window is simply
 * accepted.
 */
#include "ui/host/korvi_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace korvi {

KorviWindow::KorviWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void KorviWindow::closeEvent(QCloseEvent* event)
{
    if (unloaded_) {
        event->accept();
        return;
    }
    if (!queryUnload()) {
        event->ignore();
        return;
    }
    formUnload();
    unloaded_ = true;
    event->accept();
    emit unloaded();
}

void KorviWindow::forceUnload()
{
    if (!unloaded_) {
        formUnload();
        unloaded_ = true;
        emit unloaded();
    }
    hide();
    deleteLater();
}

void KorviWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        if (centerOnFirstShow_)
            CenterOnScreen(this);
    }
}

void CenterOnScreen(QWidget* window)
{
    // The primary screen stands in when the window has none yet; with no screen at all the window
    // is not moved.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // move() places the frame's top-left corner for a top-level window.
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace korvi
