// Themed frame control: properties, their store keys and defaults, new and loaded frames,
// and the setters' special cases.

#include "controls/twips.h"
#include "controls/xp_frame.h"
#include "gui_test_util.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvi {
namespace {

// The application font serves as the ambient font in every read and write below. Font defaults
// therefore compare equal to it.
QFont Ambient()
{
    return QApplication::font();
}

// A value unlike the property's defaults, of the property's own type.
QVariant OtherValue(const PropertyInfo& info)
{
    // The lambda gets the member's type T from the member pointer held in info.field. It returns a
    // non-default value of that type, and any type not named here gets 7.
    return std::visit(
        [](auto field) -> QVariant {
            using T = std::decay_t<decltype(XpFrameProperties{}.*field)>;
            if constexpr (std::is_same_v<T, QString>)
                return QStringLiteral("Other text");
            else if constexpr (std::is_same_v<T, QFont>)
                return QVariant::fromValue(QFont(QStringLiteral("Serif"), 17, QFont::Bold));
            else if constexpr (std::is_same_v<T, bool>)
                return QVariant(); // flipped by the caller
            else if constexpr (std::is_same_v<T, FramePicture>) {
                // HeaderPicture defaults to a null picture. Any filled image, even 4 by 4, is
                // therefore a value unlike the default.
                QImage img(4, 4, QImage::Format_RGB32);
                img.fill(QColor(1, 2, 3));
                return QVariant::fromValue(img);
            } else
                return 7;
        },
        info.field);
}

TEST(XpFrameProperties, EveryPropertyRoundTripsThroughTheStoreAndDefaultsAreLeftOut)
{
    // This pins the number of stored properties. Adding or dropping one fails here first, so the
    // loop cannot silently cover a different set.
    ASSERT_EQ(StoredProperties().size(), 46u);
    // Reading an empty bag gives every field its absent-key default. Each loop pass starts from
    // this.
    const XpFrameProperties defaults = ReadProperties(VariantMapBag{}, Ambient());
    for (const PropertyInfo& info : StoredProperties()) {
        SCOPED_TRACE(info.name);
        XpFrameProperties p = defaults;
        QVariant v = OtherValue(info);
        if (!v.isValid())
            v = !PropertyValue(p, info).toBool();
        ASSERT_TRUE(SetPropertyValue(p, info, v));
        // If the new value equalled the default, the store could leave it out. The key check below
        // would then fail for the wrong reason.
        ASSERT_NE(PropertyValue(p, info), PropertyValue(defaults, info));

        VariantMapBag bag;
        WriteProperties(p, bag, Ambient());
        ASSERT_TRUE(bag.values.contains(QLatin1String(info.key)));
        const XpFrameProperties back = ReadProperties(bag, Ambient());
        EXPECT_EQ(PropertyValue(back, info), PropertyValue(p, info));

        // Only this property and the three always-written ones are stored.
        QStringList expected = {QStringLiteral("FooterText"), QStringLiteral("HeaderPicture"),
                                QStringLiteral("ContainerPicture"), QLatin1String(info.key)};
        // When info.key is one of the three always-written keys, it would otherwise appear twice.
        // The list would then never equal the bag's keys.
        expected.removeDuplicates();
        QStringList keys = bag.values.keys();
        // Both lists are sorted so the comparison does not depend on the order the bag returns its
        // keys in.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected);
    }
}

TEST(XpFrameProperties, AbsentKeysGiveTheirDefaults)
{
    const XpFrameProperties p = ReadProperties(VariantMapBag{}, Ambient());
    EXPECT_EQ(p.HeaderText, QStringLiteral("Header"));
    EXPECT_EQ(p.FooterText, QStringLiteral("Footer"));
    EXPECT_TRUE(p.ClassicXPStyle);
    EXPECT_TRUE(p.ZOrderOnFocus);
    EXPECT_EQ(p.HeaderTextFont, Ambient());
    EXPECT_EQ(p.HeaderFadeColor, OleRGB(0, 108, 217));
    // The cast compares the unsigned 32-bit pattern, which has its top bit set, whatever the
    // signedness of the colour type.
    EXPECT_EQ(static_cast<std::uint32_t>(p.ContainerBackColor), 0x8000000Fu);
    EXPECT_EQ(static_cast<std::uint32_t>(p.ContainerForeColor), 0x80000012u);
    EXPECT_EQ(p.CollapseButtonColor, 0x000000FF);
    EXPECT_EQ(p.ContainerCornerRadius, 20);
    EXPECT_EQ(p.ContainerPictureSize, 32);
    EXPECT_TRUE(p.HeaderPicture.isNull());

    // The movable flag lives under its own spelling; the other one is not read.
    VariantMapBag bag;
    bag.values.insert(QStringLiteral("ContainerMoveable"), true);
    // Only the "ContainerMoveable" key is present at this point, so the flag keeps its default,
    // false.
    EXPECT_FALSE(ReadProperties(bag, Ambient()).ContainerMoveable);
    bag.values.insert(QStringLiteral("ContainerMovable"), true);
    EXPECT_TRUE(ReadProperties(bag, Ambient()).ContainerMoveable);
    // So does the footer font, with a small f.
    bag.values.insert(QStringLiteral("footerTextFont"), QVariant::fromValue(QFont("Serif", 21)));
    EXPECT_EQ(ReadProperties(bag, Ambient()).FooterTextFont.pointSize(), 21);
}

TEST(XpFrameProperties, StoredValuesAreConvertedOrTakenAsAbsent)
{
    VariantMapBag bag;
    // A numeric string is converted, so "2" becomes 2.
    bag.values.insert(QStringLiteral("HeaderSize"), QStringLiteral("2"));
    // 70000 is outside 16 bits. The value is taken as absent, and FooterSize gets its default, 0.
    bag.values.insert(QStringLiteral("FooterSize"), 70000); // does not fit 16 bits
    bag.values.insert(QStringLiteral("BackColor"), 0x8000000Fu);
    // The int 42 is converted to the text "42".
    bag.values.insert(QStringLiteral("HeaderText"), 42);
    // Text that is not a number is taken as absent, and Appearence keeps its default, 0.
    bag.values.insert(QStringLiteral("Appearence"), QStringLiteral("not a number"));
    const XpFrameProperties p = ReadProperties(bag, Ambient());
    EXPECT_EQ(p.HeaderSize, 2);
    EXPECT_EQ(p.FooterSize, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(p.BackColor), 0x8000000Fu);
    EXPECT_EQ(p.HeaderText, QStringLiteral("42"));
    EXPECT_EQ(p.Appearence, 0);
}

TEST(XpFrameProperties, AlignmentGivesSingleLineTextFlags)
{
    // AlignFlagsFor looks up the flags by alignment index 0 to 8. For example, 3 gives 0x22 and 7
    // gives 0x25. Any index outside 0 to 8 gives -1.
    const int expected[] = {0x20, 0x24, 0x28, 0x22, 0x26, 0x2A, 0x21, 0x25, 0x29};
    for (int a = 0; a <= 8; ++a)
        EXPECT_EQ(AlignFlagsFor(a), expected[a]) << a;
    EXPECT_EQ(AlignFlagsFor(9), -1);
    EXPECT_EQ(AlignFlagsFor(-1), -1);
}

TEST(XpFrame, NewAndLoadedFramesDiffer)
{
    QWidget form;
    xpFrame fresh(&form);
    // InitNew puts the name into the header text. It leaves the footer empty, turns both flags
    // off, takes the form's font and uses theme 0 colours. A loaded frame gets none of these.
    fresh.InitNew(QStringLiteral("xpFrame1"));
    EXPECT_EQ(fresh.HeaderText(), QStringLiteral("xpFrame1"));
    EXPECT_EQ(fresh.FooterText(), QString());
    EXPECT_FALSE(fresh.ClassicXPStyle());
    EXPECT_FALSE(fresh.ZOrderOnFocus());
    EXPECT_EQ(fresh.HeaderTextFont(), form.font());
    EXPECT_EQ(fresh.frameColors(), *ThemeColors(0));

    xpFrame loaded(&form);
    // The resize comes before the read, so SavedHeight is the 60-pixel height converted to twips
    // with half-even rounding. At 15 twips per pixel that would be 900.
    loaded.resize(120, 60);
    loaded.ReadProperties(VariantMapBag{});
    EXPECT_EQ(loaded.HeaderText(), QStringLiteral("Header"));
    EXPECT_EQ(loaded.FooterText(), QStringLiteral("Footer"));
    EXPECT_TRUE(loaded.ClassicXPStyle());
    EXPECT_TRUE(loaded.ZOrderOnFocus());
    EXPECT_EQ(loaded.SavedHeight(), RoundHalfEven(60 * TwipsPerPixelY(&loaded)));

    // A new frame saved and loaded again keeps both flags off: they are stored.
    VariantMapBag bag;
    // Both false flags differ from the read default, true, so they must be written. Otherwise
    // reloading would turn them back on.
    fresh.WriteProperties(bag);
    EXPECT_EQ(bag.values.value(QStringLiteral("ClassicXPStyle")), QVariant(false));
    EXPECT_EQ(bag.values.value(QStringLiteral("ZOrderOnFocus")), QVariant(false));
    xpFrame again(&form);
    again.ReadProperties(bag);
    EXPECT_FALSE(again.ClassicXPStyle());
    EXPECT_FALSE(again.ZOrderOnFocus());
    EXPECT_EQ(again.HeaderText(), QStringLiteral("xpFrame1"));
    EXPECT_EQ(again.FooterText(), QString());
}

TEST(XpFrame, BackColorSetIsTheBackColorReadAndStored)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    f.SetBackColor(OleRGB(10, 20, 30));
    EXPECT_EQ(f.BackColor(), OleRGB(10, 20, 30));
    VariantMapBag bag;
    f.WriteProperties(bag);
    xpFrame g(&form);
    g.ReadProperties(bag);
    EXPECT_EQ(g.BackColor(), OleRGB(10, 20, 30));
}

TEST(XpFrame, SixteenBitPropertiesRefuseOverflowAndKeepTheirValue)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    // The spy is attached before the refused calls so the test can show that they emit no notice.
    QSignalSpy notices(&f, &xpFrame::PropertyChanged);
    // 32768 is one above the int16 maximum, -32769 is one below the minimum, and 40000 is above
    // it. Each call returns false and the values from InitNew (1, 1 and 16) stay.
    EXPECT_FALSE(f.SetHeaderSize(32768));
    EXPECT_FALSE(f.SetFooterFillStyle(-32769));
    EXPECT_FALSE(f.SetHeaderPictureSize(40000));
    EXPECT_EQ(f.HeaderSize(), 1);
    EXPECT_EQ(f.FooterFillStyle(), 1);
    EXPECT_EQ(f.HeaderPictureSize(), 16);
    EXPECT_EQ(notices.count(), 0);
    // Out-of-range values inside 16 bits are kept as they are.
    EXPECT_TRUE(f.SetHeaderSize(7));
    EXPECT_EQ(f.HeaderSize(), 7);
    // 7 fits 16 bits but is no size that GetAreaHeight knows, so the header area height comes out
    // 0.
    EXPECT_EQ(f.GetAreaHeight(true), 0);
}

TEST(XpFrame, AlignmentOutsideTheNineKeepsThePlacement)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    // 0x20 is the first entry of the alignment table, for alignment 0.
    EXPECT_EQ(f.HeaderAlignFlags(), 0x20);
    f.SetHeaderTextAlign(7);
    EXPECT_EQ(f.HeaderAlignFlags(), 0x25);
    // AlignFlagsFor(9) is -1. The property value 9 is stored, but the flags keep the placement
    // from alignment 7.
    f.SetHeaderTextAlign(9);
    EXPECT_EQ(f.HeaderTextAlign(), 9);
    EXPECT_EQ(f.HeaderAlignFlags(), 0x25);
    f.SetFooterTextAlign(5);
    EXPECT_EQ(f.FooterAlignFlags(), 0x2A);
}

TEST(XpFrame, SettersNotifyUnderThePropertyName)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    QSignalSpy notices(&f, &xpFrame::PropertyChanged);
    // Each notice carries the property's own spelling, including the lower-case "closeable".
    // SetEnabled emits no notice.
    f.SetCloseable(true);
    f.SetContainerMoveable(true);
    f.SetHeaderText(QStringLiteral("T"));
    f.SetEnabled(false); // no notice
    ASSERT_EQ(notices.count(), 3);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("closeable"));
    EXPECT_EQ(notices[1][0].toString(), QStringLiteral("ContainerMoveable"));
    EXPECT_EQ(notices[2][0].toString(), QStringLiteral("HeaderText"));
    EXPECT_EQ(f.Label1()->text(), QStringLiteral("T"));
}

TEST(XpFrame, ClassicLookHoldsExpandableAndResizableOff)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    f.SetExpandable(true);
    // Turning the classic look on does not clear an Expandable that is already set. After that,
    // setting Expandable or ContainerResizable to true has no effect.
    f.SetClassicXPStyle(true);
    EXPECT_TRUE(f.Expandable()); // not cleared by turning the classic look on
    f.SetExpandable(true);
    f.SetContainerResizable(true);
    EXPECT_FALSE(f.Expandable());
    EXPECT_FALSE(f.ContainerResizable());

    // The classic look sets the button face, and leaves it when turned off.
    f.SetBackColor(OleRGB(1, 2, 3));
    // Turning the classic look on replaces BackColor (1, 2, 3) with 0x8000000F. Turning it off
    // does not put (1, 2, 3) back.
    f.SetClassicXPStyle(true);
    f.SetClassicXPStyle(false);
    EXPECT_EQ(static_cast<std::uint32_t>(f.BackColor()), 0x8000000Fu);
}

TEST(XpFrame, EnabledPassesToContainedControlsOnly)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    // Only the frame's children are disabled. The frame's own Qt enabled state stays true, so it
    // still takes events.
    QWidget child(&f);
    f.SetEnabled(false);
    EXPECT_FALSE(f.Enabled());
    EXPECT_FALSE(child.isEnabled());
    EXPECT_TRUE(f.isEnabled()); // the frame itself still answers
    f.SetEnabled(true);
    EXPECT_TRUE(child.isEnabled());
}

TEST(XpFrame, ZOrderOnFocusBringsTheFrameToTheFrontEitherWay)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    // The widget created last is at the end of form.children(). Raising a widget moves it there,
    // which is what the check after SetZOrderOnFocus(false) looks for.
    QWidget other(&form);
    ASSERT_EQ(form.children().last(), &other);
    f.SetZOrderOnFocus(false);
    EXPECT_EQ(form.children().last(), &f);
}

TEST(XpFrame, ColourSetFollowsThemeAndCustomSwitch)
{
    QWidget form;
    xpFrame f(&form);
    f.InitNew(QStringLiteral("f"));
    f.SetAppearence(2);
    const FrameColors theme2 = f.frameColors();
    EXPECT_EQ(theme2, *ThemeColors(2));
    // With custom colours on, HeaderBack comes from the property. ContainerBottom keeps theme 2's
    // value.
    f.SetUseCustomColors(true);
    EXPECT_EQ(f.frameColors().HeaderBack, f.HeaderBackColor());
    EXPECT_EQ(f.frameColors().ContainerBottom, theme2.ContainerBottom); // left as it was
    f.SetUseCustomColors(false);
    EXPECT_EQ(f.frameColors(), theme2);
    // Appearence 12 is outside the theme table (ThemeColors(12) is empty), so the colours from
    // theme 2 stay.
    f.SetAppearence(12); // unknown: the colours stay
    EXPECT_EQ(f.frameColors(), theme2);
}

TEST(XpFrame, BackBufferGrowsAndNeverShrinks)
{
    QWidget form;
    xpFrame f(&form);
    form.show(); // hidden widgets get their resize notice only when shown
    f.resize(100, 50);
    auto* buffer = dynamic_cast<QImage*>(f.hDC());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->size(), QSize(100, 50));
    // Each dimension is kept at the largest value seen. The width stays 100 while the height grows
    // from 50 to 70, and shrinking to 10 by 10 changes neither.
    f.resize(80, 70);
    EXPECT_EQ(dynamic_cast<QImage*>(f.hDC())->size(), QSize(100, 70));
    f.resize(10, 10);
    EXPECT_EQ(dynamic_cast<QImage*>(f.hDC())->size(), QSize(100, 70));
}

} // namespace
} // namespace korvi
