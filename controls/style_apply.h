#pragma once
// StyleApply: gives a window and its controls the program-wide font face
// and background colours of the style record. A colour of -1 keeps the control's own
// colour; with the record as start-up fills it ("Verdana", -1, -1) only font faces change.

#include "controls/ole_color.h"

#include <QString>

#include <concepts>
#include <cstdint>
#include <string>

class QWidget;

namespace korvi {

// The style values in Qt terms. Built from the program-wide record (`korvi::Style` of
// core/library/app_state.h, or anything with FontName / BackColor1 / BackColor2) with From().
struct StyleValues {
    QString fontName;
    OleColor backColor1 = kKeepColor;
    OleColor backColor2 = kKeepColor;

    // The record as PublicStuff.SetupStyle fills it.
    static StyleValues StartupDefault()
    {
        return {QStringLiteral("Verdana"), kKeepColor, kKeepColor};
    }

    template <class S>
    requires requires(const S& s)
    {
        {
            s.FontName
            } -> std::convertible_to<std::string>;
        {
            s.BackColor1
            } -> std::convertible_to<std::int32_t>;
        {
            s.BackColor2
            } -> std::convertible_to<std::int32_t>;
    }
    static StyleValues From(const S& s)
    {
        return {QString::fromStdString(std::string(s.FontName)),
                static_cast<OleColor>(s.BackColor1), static_cast<OleColor>(s.BackColor2)};
    }

    friend bool operator==(const StyleValues&, const StyleValues&) = default;
};

// The rows of the style table, in the order they are tested. Rows 10 and
// 11 (two controls known only by interface identifiers) have no Qt kind and are left out.
enum class StyleKind {
    None,          // not styled: pictures, images, scroll bars, progress bars, ...
    Label,         // QLabel showing text (a QLabel showing a picture is an image)
    CommandButton, // QPushButton
    TextBox,       // QLineEdit, QTextEdit, QPlainTextEdit
    CheckBox,      // QCheckBox
    OptionButton,  // QRadioButton
    Frame,         // QGroupBox
    ComboBox,      // QComboBox
    ListBox,       // QListWidget
    ListView,      // any other item view (QTreeView, QTableView, QListView)
};

StyleKind StyleKindOf(const QWidget* w);

// Which colour field a kind takes: 1 for BackColor1, 2 for BackColor2, 0 for none.
int StyleColorField(StyleKind kind);

// ApplyStyle(Frm, Style): when BackColor1 is not -1 the window's own background becomes
// BackColor1 (its font stays). Then every control the window holds, at any depth, in
// child order, is matched against the table; a matched control gets its font face set to
// FontName (size, weight and the rest stay) and, when its colour field is not -1, its
// background set to it.
// Controls of other kinds keep their font and colours, also where a styled parent
// (the window, a frame) would otherwise pass its new font or colour on to them. The
// inner parts of a matched control (a combo box's edit field, a list's scroll bars)
// follow their control and are not styled on their own.
void ApplyStyle(QWidget* frm, const StyleValues& style);

template <class S>
requires(!std::same_as<S, StyleValues>) && requires(const S& s)
{
    StyleValues::From(s);
}
void ApplyStyle(QWidget* frm, const S& style)
{
    ApplyStyle(frm, StyleValues::From(style));
}

} // namespace korvi
