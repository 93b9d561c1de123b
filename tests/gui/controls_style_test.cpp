// StyleApply.ApplyStyle: only the kinds of the style table change.

#include "controls/style_apply.h"
#include "gui_test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvi {
namespace {

// A window with one control of each kind, the picture and scroll bar among them, and a
// frame holding further controls.
struct StyledForm {
    // The top-level window; every other member points to a widget parented to it, directly or
    // through the group box, so Qt deletes them all together with this window.
    QWidget form;
    QLabel* label;
    QPushButton* button;
    QLineEdit* text;
    QTextEdit* memo;
    QCheckBox* check;
    QRadioButton* option;
    QGroupBox* frame;
    QLabel* labelInFrame;
    // A label holding a pixmap inside the frame; the startup test expects it to keep the window's
    // face, even though its text sibling labelInFrame takes the style's face.
    QLabel* pictureInFrame;
    QComboBox* combo;
    QListWidget* list;
    QTreeView* tree;
    // The only difference from label is the pixmap, yet StyleKindOf gives it StyleKind::None, so
    // these tests treat a label with a picture as a separate, unstyled kind.
    QLabel* picture;
    QScrollBar* scroll;
    QProgressBar* progress;
    QSpinBox* spin;

    StyledForm()
    {
        auto* lay = new QVBoxLayout(&form);
        label = new QLabel("label", &form);
        button = new QPushButton("button", &form);
        text = new QLineEdit("text", &form);
        memo = new QTextEdit(&form);
        check = new QCheckBox("check", &form);
        option = new QRadioButton("option", &form);
        frame = new QGroupBox("frame", &form);
        auto* inner = new QVBoxLayout(frame);
        labelInFrame = new QLabel("inner", frame);
        pictureInFrame = new QLabel(frame);
        // Both picture labels receive this one 8×8 blue pixmap; what it contains plays no part in
        // any check, only that a pixmap is set.
        QPixmap pm(8, 8);
        pm.fill(Qt::blue);
        pictureInFrame->setPixmap(pm);
        inner->addWidget(labelInFrame);
        inner->addWidget(pictureInFrame);
        combo = new QComboBox(&form);
        combo->setEditable(true);
        list = new QListWidget(&form);
        tree = new QTreeView(&form);
        picture = new QLabel(&form);
        picture->setPixmap(pm);
        scroll = new QScrollBar(Qt::Horizontal, &form);
        progress = new QProgressBar(&form);
        spin = new QSpinBox(&form);
        // Only the window's direct children go into the outer layout; the two nested labels are
        // already placed by the frame's inner layout, so ApplyStyle has to go down through the
        // group box to reach labelInFrame.
        for (QWidget* w :
             std::initializer_list<QWidget*>{label, button, text, memo, check, option, frame, combo,
                                             list, tree, picture, scroll, progress, spin})
            lay->addWidget(w);
    }

    // The widgets whose kind is in the style table, the nested labelInFrame among them; the tests
    // expect each of them to take the style's face and colours.
    std::vector<QWidget*> matched() const
    {
        return {label, button, text, memo, check, option, frame, labelInFrame, combo, list, tree};
    }
    // The kinds outside the table, one of them nested in the frame; the tests expect them to keep
    // the window's face and their own colours.
    std::vector<QWidget*> unmatched() const
    {
        return {picture, pictureInFrame, scroll, progress, spin};
    }
};

// QFont::families() can be empty; value(0, fallback) then falls back to the single family() name,
// so each check compares one face either way.
QString Face(const QWidget* w)
{
    return w->font().families().value(0, w->font().family());
}

// Each kind maps to one colour field: 1 for label, command button and frame, 2 for text box and
// list view, 0 for None. The next tests confirm this: field 1's red lands on the first group and
// field 2's green on the second.
TEST(StyleApply, KindsFollowTheTableOrder)
{
    StyledForm f;
    EXPECT_EQ(StyleKindOf(f.label), StyleKind::Label);
    EXPECT_EQ(StyleKindOf(f.button), StyleKind::CommandButton);
    EXPECT_EQ(StyleKindOf(f.text), StyleKind::TextBox);
    EXPECT_EQ(StyleKindOf(f.memo), StyleKind::TextBox);
    EXPECT_EQ(StyleKindOf(f.check), StyleKind::CheckBox);
    EXPECT_EQ(StyleKindOf(f.option), StyleKind::OptionButton);
    EXPECT_EQ(StyleKindOf(f.frame), StyleKind::Frame);
    EXPECT_EQ(StyleKindOf(f.combo), StyleKind::ComboBox);
    EXPECT_EQ(StyleKindOf(f.list), StyleKind::ListBox);
    EXPECT_EQ(StyleKindOf(f.tree), StyleKind::ListView);
    EXPECT_EQ(StyleKindOf(f.picture), StyleKind::None); // a picture, not a label
    EXPECT_EQ(StyleKindOf(f.scroll), StyleKind::None);
    EXPECT_EQ(StyleKindOf(f.progress), StyleKind::None);
    EXPECT_EQ(StyleColorField(StyleKind::Label), 1);
    EXPECT_EQ(StyleColorField(StyleKind::CommandButton), 1);
    EXPECT_EQ(StyleColorField(StyleKind::Frame), 1);
    EXPECT_EQ(StyleColorField(StyleKind::TextBox), 2);
    EXPECT_EQ(StyleColorField(StyleKind::ListView), 2);
    EXPECT_EQ(StyleColorField(StyleKind::None), 0);
}

TEST(StyleApply, StartupStyleChangesOnlyFontFacesOfMatchedKinds)
{
    StyledForm f;
    // Setting the size and weight on the window lets every child inherit them, so the checks below
    // can show that ApplyStyle swaps only the face and keeps point size 13 and bold.
    QFont designFont(QStringLiteral("DejaVu Serif"));
    designFont.setPointSize(13);
    designFont.setBold(true);
    f.form.setFont(designFont);
    // The expected face is read back through Face after setFont, so it is compared through the
    // same lookup as the checks that follow.
    const QString formFace = Face(&f.form);

    // A per-widget snapshot of every palette role and flag ApplyStyle could change, taken before
    // the call so that both matched and unmatched widgets can be checked afterwards.
    struct Before {
        QWidget* w;
        QString face;
        int pointSize;
        bool bold;
        QColor window, base, button;
        bool autoFill;
    };
    std::vector<Before> before;
    // findChildren searches recursively by default, so the two widgets inside the frame are part
    // of the snapshot too.
    for (QObject* o : f.form.findChildren<QWidget*>()) {
        auto* w = static_cast<QWidget*>(o);
        const QPalette p = w->palette();
        before.push_back({w, Face(w), w->font().pointSize(), w->font().bold(),
                          p.color(QPalette::Window), p.color(QPalette::Base),
                          p.color(QPalette::Button), w->autoFillBackground()});
    }
    const QColor formBack = f.form.palette().color(QPalette::Window);

    // Because every palette and autofill flag must come out unchanged, StartupDefault can only
    // carry the keep value in both colour fields.
    ApplyStyle(&f.form, StyleValues::StartupDefault());

    // The window is not one of the styled kinds for fonts, so its own face and background stay as
    // they were.
    EXPECT_EQ(Face(&f.form), formFace); // the window's own font is not touched
    EXPECT_EQ(f.form.palette().color(QPalette::Window), formBack);
    for (QWidget* w : f.matched()) {
        // The class name in the failure message tells which control broke the rule.
        EXPECT_EQ(Face(w), QStringLiteral("Verdana")) << w->metaObject()->className();
        EXPECT_EQ(w->font().pointSize(), 13) << "size stays";
        EXPECT_TRUE(w->font().bold()) << "weight stays";
    }
    for (QWidget* w : f.unmatched())
        EXPECT_EQ(Face(w), formFace) << w->metaObject()->className();
    for (const Before& b : before) {
        const QPalette p = b.w->palette();
        EXPECT_EQ(p.color(QPalette::Window), b.window) << b.w->metaObject()->className();
        EXPECT_EQ(p.color(QPalette::Base), b.base) << b.w->metaObject()->className();
        EXPECT_EQ(p.color(QPalette::Button), b.button) << b.w->metaObject()->className();
        EXPECT_EQ(b.w->autoFillBackground(), b.autoFill);
    }
}

// Field 1 (red) reaches the window and label backgrounds, the frame and the button face; field 2
// (green) reaches the Base of text-entry and list kinds and the Window of check and option
// buttons.
TEST(StyleApply, ColoursGoToTheirFieldAndOtherKindsKeepTheirs)
{
    StyledForm f;
    const QColor pictureBack = f.picture->palette().color(QPalette::Window);
    const QColor scrollBack = f.scroll->palette().color(QPalette::Window);
    const QColor innerPictureBack = f.pictureInFrame->palette().color(QPalette::Window);
    const QColor spinBase = f.spin->palette().color(QPalette::Base);
    const QColor red(255, 0, 0);
    const QColor green(0, 255, 0);

    ApplyStyle(&f.form,
               StyleValues{QStringLiteral("Verdana"), OleRGB(255, 0, 0), OleRGB(0, 255, 0)});

    EXPECT_EQ(f.form.palette().color(QPalette::Window), red);
    // The window has to fill its background for its new Window colour to show; by default a plain
    // QWidget does not.
    EXPECT_TRUE(f.form.autoFillBackground());
    EXPECT_EQ(f.label->palette().color(QPalette::Window), red);
    EXPECT_EQ(f.labelInFrame->palette().color(QPalette::Window), red);
    EXPECT_EQ(f.button->palette().color(QPalette::Button), red);
    EXPECT_EQ(f.frame->palette().color(QPalette::Window), red);
    EXPECT_EQ(f.text->palette().color(QPalette::Base), green);
    EXPECT_EQ(f.memo->palette().color(QPalette::Base), green);
    EXPECT_EQ(f.check->palette().color(QPalette::Window), green);
    EXPECT_EQ(f.option->palette().color(QPalette::Window), green);
    EXPECT_EQ(f.combo->palette().color(QPalette::Base), green);
    EXPECT_EQ(f.list->palette().color(QPalette::Base), green);
    EXPECT_EQ(f.tree->palette().color(QPalette::Base), green);

    // Pictures, scroll bars and spin boxes are not in the table: the window's and the
    // frame's new colours do not reach them.
    EXPECT_EQ(f.picture->palette().color(QPalette::Window), pictureBack);
    EXPECT_EQ(f.scroll->palette().color(QPalette::Window), scrollBack);
    EXPECT_EQ(f.pictureInFrame->palette().color(QPalette::Window), innerPictureBack);
    EXPECT_EQ(f.spin->palette().color(QPalette::Base), spinBase);
}

// Field 1 still applies while kKeepColor in field 2 leaves the text box's Base as it was, so each
// field is kept or set on its own.
TEST(StyleApply, MinusOneInOneFieldKeepsThoseColours)
{
    StyledForm f;
    const QColor textBase = f.text->palette().color(QPalette::Base);
    ApplyStyle(&f.form, StyleValues{QStringLiteral("Verdana"), OleRGB(0, 0, 255), kKeepColor});
    EXPECT_EQ(f.label->palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(f.text->palette().color(QPalette::Base), textBase);
}

// ApplyStyle also accepts any record that has FontName, BackColor1 and BackColor2;
// StyleValues::From copies them field by field and passes -1 through unchanged, the same value the
// test name gives for keeping a colour.
TEST(StyleApply, TakesTheProgramStyleRecord)
{
    struct Style { // the shape of korvi::Style (core/library/app_state.h)
        std::string FontName;
        std::int32_t BackColor1 = -1;
        std::int32_t BackColor2 = -1;
    } style{"Tahoma", -1, -1};
    StyledForm f;
    ApplyStyle(&f.form, style);
    EXPECT_EQ(Face(f.label), QStringLiteral("Tahoma"));
    EXPECT_EQ(StyleValues::From(style), (StyleValues{QStringLiteral("Tahoma"), -1, -1}));
}

// An empty font name works for fonts the way kKeepColor works for colours: the face stays as it
// was.
TEST(StyleApply, EmptyFontNameLeavesFonts)
{
    StyledForm f;
    const QString face = Face(f.label);
    ApplyStyle(&f.form, StyleValues{QString(), kKeepColor, kKeepColor});
    EXPECT_EQ(Face(f.label), face);
}

} // namespace
} // namespace korvi
