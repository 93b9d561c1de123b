/*
 * Applies the style record to a window. Collect gathers the controls beneath it and StyleKindOf
 * sorts each into a table kind. ApplyStyle first pins the look of unmatched controls, then colours
 * the window and sets the face and background of each matched control. StyleColorField picks which
 * of the two colour fields a kind takes, and SetBackground picks the palette role that kind paints
 * its background with.
 */
#include "controls/style_apply.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

#include <vector>

namespace korvi {

namespace {

bool LabelShowsPicture(const QLabel* label)
{
    // A label with a pixmap, movie or picture counts as an image and is left unstyled.
    return !label->pixmap().isNull() || label->movie() != nullptr || !label->picture().isNull();
}

// Pins every colour of the palette and the font as the widget's own, so that a later
// change on a parent does not reach it.
void PinOwnLook(QWidget* w)
{
    QFont f = w->font();
    // Marking every font property as set, and below re-setting each brush to itself, makes Qt
    // treat them as the widget's own, so a parent's later setFont or setPalette no longer flows
    // down.
    f.setResolveMask(QFont::AllPropertiesResolved);
    w->setFont(f);
    QPalette p = w->palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            p.setBrush(group, role, p.brush(group, role));
        }
    }
    w->setPalette(p);
}

void SetBackground(QWidget* w, StyleKind kind, const QColor& c)
{
    QPalette p = w->palette();
    switch (kind) {
    case StyleKind::TextBox:
    case StyleKind::ComboBox:
    case StyleKind::ListBox:
    case StyleKind::ListView:
        // Editing and list kinds paint their content area with Base; a combo box also takes
        // Button.
        p.setColor(QPalette::Base, c);
        if (kind == StyleKind::ComboBox)
            p.setColor(QPalette::Button, c);
        break;
    case StyleKind::CommandButton:
        p.setColor(QPalette::Button, c);
        break;
    default:
        p.setColor(QPalette::Window, c);
        // Without auto fill, a child widget does not paint its Window colour.
        w->setAutoFillBackground(true);
        break;
    }
    w->setPalette(p);
}

void SetFace(QWidget* w, const QString& face)
{
    if (face.isEmpty())
        return;
    QFont f = w->font();
    f.setFamilies({face});
    w->setFont(f);
}

// The widgets ApplyStyle looks at, in child order at any depth, without the inner
// parts of composite widgets.
void Collect(QWidget* parent, std::vector<QWidget*>& out)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        out.push_back(w);
        const StyleKind kind = StyleKindOf(w);
        if (kind != StyleKind::None && kind != StyleKind::Frame)
            continue; // a styled control's parts follow it
        // A scroll area's content sits under its viewport, so it is reached through widget(). This
        // test comes before the QAbstractScrollArea one below, which a QScrollArea also passes.
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (QWidget* content = scroll->widget()) {
                out.push_back(content);
                Collect(content, out);
            }
            continue;
        }
        // Other scroll areas and spin boxes hold only internal parts (viewport, scroll bars, edit
        // field).
        if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            continue;
        Collect(w, out);
    }
}

} // namespace

StyleKind StyleKindOf(const QWidget* w)
{
    if (!w)
        return StyleKind::None;
    if (auto* label = qobject_cast<const QLabel*>(w))
        return LabelShowsPicture(label) ? StyleKind::None : StyleKind::Label;
    if (qobject_cast<const QPushButton*>(w))
        return StyleKind::CommandButton;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w))
        return StyleKind::TextBox;
    if (qobject_cast<const QCheckBox*>(w))
        return StyleKind::CheckBox;
    if (qobject_cast<const QRadioButton*>(w))
        return StyleKind::OptionButton;
    if (qobject_cast<const QGroupBox*>(w))
        return StyleKind::Frame;
    if (qobject_cast<const QComboBox*>(w))
        return StyleKind::ComboBox;
    // QListWidget is itself a QAbstractItemView, so it must be tested before the ListView case.
    if (qobject_cast<const QListWidget*>(w))
        return StyleKind::ListBox;
    if (qobject_cast<const QAbstractItemView*>(w))
        return StyleKind::ListView;
    return StyleKind::None;
}

int StyleColorField(StyleKind kind)
{
    switch (kind) {
    case StyleKind::Label:
    case StyleKind::CommandButton:
    case StyleKind::Frame:
        return 1;
    case StyleKind::TextBox:
    case StyleKind::CheckBox:
    case StyleKind::OptionButton:
    case StyleKind::ComboBox:
    case StyleKind::ListBox:
    case StyleKind::ListView:
        return 2;
    case StyleKind::None:
        break;
    }
    return 0;
}

void ApplyStyle(QWidget* frm, const StyleValues& style)
{
    if (!frm)
        return;
    std::vector<QWidget*> controls;
    Collect(frm, controls);

    // Controls the table does not match keep their look even when the window or a
    // frame around them changes: pin it before anything changes.
    for (QWidget* w : controls) {
        if (StyleKindOf(w) == StyleKind::None)
            PinOwnLook(w);
    }

    // The window's font is never set here, only its background.
    if (style.backColor1 != kKeepColor) {
        QPalette p = frm->palette();
        p.setColor(QPalette::Window, OleToQColor(style.backColor1, p));
        frm->setPalette(p);
        frm->setAutoFillBackground(true);
    }

    for (QWidget* w : controls) {
        const StyleKind kind = StyleKindOf(w);
        if (kind == StyleKind::None)
            continue;
        SetFace(w, style.fontName);
        // Example: backColor1 = OleRGB(255, 0, 0) with backColor2 = -1 turns labels, buttons and
        // frames red, and leaves text boxes, check boxes and lists with their own colour.
        const OleColor color = StyleColorField(kind) == 1 ? style.backColor1 : style.backColor2;
        // System colours are resolved against the control's own palette.
        if (color != kKeepColor)
            SetBackground(w, kind, OleToQColor(color, w->palette()));
    }
}

} // namespace korvi
