/*
 * Drives the program window's controls through Qt as a user would and checks what they hold and
 * show afterwards. The margin fields are filled by keys, paste and input-method commits, and their
 * Admits rules decide what stays. Mouse events go through the window's handle so that Qt routes
 * them by position among overlapping labels and controls. Property tables are read back by Entries
 * and compared with each control's getters. Tests that share a control across cases set its text,
 * focus or enabled state at the start of each case, so that no case depends on the one before.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "TestSupport.h"
#include "runtime/ClassRegistry.h"
#include "runtime/NotNil.h"
#include "runtime/PropertyTable.h"
#include "shell/PluginEntrypointNames.h"
#include "ui/Picture.h"
#include "window/ControlTables.h"

namespace {
// The cast holds because TextField::MakeWidget builds a FieldWidget, which derives from QLineEdit.
QLineEdit* LineEdit(TextField& field) { return static_cast<QLineEdit*>(field.Widget()); }

// The leftmost and rightmost columns that hold a dark pixel, and the darkest lightness.
struct Ink {
    // These starting values mean nothing was found: any dark pixel lowers left and raises right.
    // An image with no dark pixel keeps right below left and lightness at 255.
    int left = INT_MAX, right = -1, lightness = 255;
};
// A pixel counts as ink when its HSL lightness is below 128. For example, one pixel of lightness
// 30 at column 7 gives left 7, right 7 and lightness 30.
Ink InkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const int l = image.pixelColor(x, y).lightness(); l < 128) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.lightness = std::min(ink.lightness, l);
            }
    return ink;
}

// Reads a design-time property table back into (name, value) entries, by the class's types.
std::vector<std::pair<std::string, PropertyValue>> Entries(const ClassInfo& cls, std::string_view table) {
    // Each entry is a name, a blank, then a value whose width the property's type fixes: boolean
    // one byte, integer four, colour three (red, green, blue), string a four-byte count and then
    // that many bytes.
    std::vector<std::pair<std::string, PropertyValue>> entries;
    size_t at = 0;
    // Reads the given number of bytes, most significant first: bytes 00 00 01 2C give 300. Since
    // table.at checks bounds, a table that ends inside a number throws std::out_of_range instead
    // of reading past it.
    auto number = [&](int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(table.at(at++));
        return value;
    };
    while (at < table.size()) {
        const size_t blank = table.find(' ', at);
        const std::string name(table.substr(at, blank - at));
        at = blank + 1;
        const Property* property = cls.FindProperty(name);
        // A name the class lacks fails the read outright rather than being skipped.
        if (!property) throw PropertyTableException("no property " + name);
        switch (property->type) {
            // Only a byte of 1 reads as true; any other byte reads as false.
            case PropertyType::Boolean: entries.emplace_back(property->name, number(1) == 1); break;
            case PropertyType::Integer: entries.emplace_back(property->name, static_cast<int32_t>(number(4))); break;
            case PropertyType::Color: {
                const uint32_t rgb = number(3);
                // Each uint8_t keeps only the low eight bits of its shift, so the bytes come out
                // as red, green and blue in that order.
                entries.emplace_back(property->name, Color{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
                break;
            }
            case PropertyType::String: {
                const uint32_t count = number(4);
                // If the count runs past the table's end, substr stops at the end, and the loop
                // then ends.
                entries.emplace_back(property->name, String(table.substr(at, count)));
                at += count;
                break;
            }
        }
    }
    return entries;
}
}  // namespace

// Of "12a3456", the 'a' is not a digit and the 5 and 6 would pass four characters, so only "1234"
// is admitted.
TEST_F(ProgramWindowTest, AFieldTakesFourDigitsFromTheUserButShowsTheProgramsTextWhole) {
    auto& field = NotNil(window().TextFieldMargL(), "TextFieldMargL");
    QTest::keyClicks(LineEdit(field), "12a3456");
    EXPECT_EQ(field.Text().Bytes(), "1234");

    // SetText takes its validator off the widget while it sets the text, so all six digits are
    // shown.
    field.SetText("123456");
    EXPECT_EQ(field.Text().Bytes(), "123456");
    EXPECT_EQ(LineEdit(field)->text(), "123456");
    // Moving to the end without selecting makes the 7 a seventh character, which neither fits the
    // limit nor shortens the text, so it is refused.
    LineEdit(field)->end(false);
    QTest::keyClicks(LineEdit(field), "7");
    EXPECT_EQ(field.Text().Bytes(), "123456");
    // Five characters still pass the limit, but they are fewer than the six before the edit, so
    // Admits lets the edit through.
    QTest::keyClick(LineEdit(field), Qt::Key_Backspace);  // a long value can still be shortened
    EXPECT_EQ(field.Text().Bytes(), "12345");

    // Parentheses are not digit places, so SetMask throws before it assigns, and the field's mask
    // stays as it was.
    EXPECT_THROW(field.SetMask("(999)"), UnsupportedOperationException);
}

TEST_F(ProgramWindowTest, DeletingInAFieldAlwaysWorksAndWhatIsTypedMustBeDigitsUpToFour) {
    struct Case {
        const char* text;
        int start, selected;  // the cursor, and how many characters after it are selected
        Qt::Key key;          // pressed first, unless Qt::Key_unknown
        const char* typed;
        const char* result;
    };
    // In "12 3" with Delete at 2, the blank goes: nothing is put in and "123" is a number, so the
    // edit passes even though the text before it was not a number.
    const Case cases[] = {
        {"-360", 4, 0, Qt::Key_Backspace, "", "-36"},
        {"-360", 0, 0, Qt::Key_Delete, "", "360"},
        {"-360", 1, 2, Qt::Key_Backspace, "", "-0"},
        {"-360", 0, 4, Qt::Key_unknown, "7", "7"},
        {"-360", 0, 1, Qt::Key_unknown, "7", "7360"},
        {"-360", 4, 0, Qt::Key_unknown, "5", "-360"},  // a fifth character
        {"-36", 3, 0, Qt::Key_unknown, "5x", "-365"},
        {"-36", 1, 0, Qt::Key_unknown, "-", "-36"},
        {"12 3", 2, 0, Qt::Key_Delete, "", "123"},
    };
    auto& field = NotNil(window().TextFieldMargL(), "TextFieldMargL");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.start) + ", then " + c.typed);
        // The same field serves every case, so each case starts from the program's text.
        field.SetText(c.text);
        // The cursor goes to start, and selected characters after it are selected; with 0 the
        // cursor only moves.
        LineEdit(field)->setSelection(c.start, c.selected);
        if (c.key != Qt::Key_unknown) QTest::keyClick(LineEdit(field), c.key);
        QTest::keyClicks(LineEdit(field), c.typed);
        EXPECT_EQ(field.Text().Bytes(), c.result);
    }
}

// A margin field holds a number after every edit, however it is made: typed, pasted, or
// committed by an input method. A digit put before the minus sign would have "Change" write
// "\margl5-36", whose "-36" a Rich Text reader takes for the document's text.
TEST_F(ProgramWindowTest, AMarginFieldHoldsANumberAfterEveryEdit) {
    enum How { Typed, Pasted, Committed };
    struct Case {
        const char* text;  // as the program set it
        int start, selected;
        How how;
        const char* input;  // for Typed, keys; Backspace and Delete are "\b" and "\x7F"
        const char* result;
    };
    // Pasting "-720" over "-36": the texts share the leading "-" and no ending, so only "720" is
    // put in, all digits, and it is admitted. Pasting "7-2" shares nothing with "-36", so all of
    // "7-2" is put in and refused. A lone "-" counts as a number, since no digits also passes.
    const Case cases[] = {
        {"-36", 0, 0, Typed, "5", "-36"},
        {"-36", 1, 0, Typed, "5", "-536"},
        {"-36", 3, 0, Typed, "-", "-36"},
        {"-36", 1, 0, Typed, "-", "-36"},
        {"36", 0, 0, Typed, "-", "36"},
        {"36", 1, 0, Typed, "-", "36"},
        {"-36", 0, 0, Typed, "\x7F", "36"},
        {"-36", 3, 0, Typed, "\b\b", "-"},
        {"-", 1, 0, Typed, "7", "-7"},
        {"1440", 0, 0, Typed, "-", "1440"},
        {"1440", 1, 1, Typed, "\x7F", "140"},
        {"", 0, 0, Typed, "-1a2", "12"},
        {"-36", 0, 0, Pasted, "5", "-36"},
        {"-36", 0, 3, Pasted, "7-2", "-36"},
        {"-36", 0, 3, Pasted, "1e3", "-36"},
        {"-36", 0, 3, Pasted, "-720", "-720"},
        {"", 0, 0, Pasted, "-1440", ""},
        {"-36", 0, 0, Committed, "5", "-36"},
        {"-36", 3, 0, Committed, "-", "-36"},
        {"-36", 3, 0, Committed, "0", "-360"},
    };
    auto& field = NotNil(window().TextFieldMargL(), "TextFieldMargL");
    QLineEdit* edit = LineEdit(field);
    edit->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.start) + ", then " + c.input);
        field.SetText(c.text);
        // Asserting here ends the test at once if the start text is wrong, rather than judging
        // every later edit from the wrong text.
        ASSERT_EQ(field.Text().Bytes(), c.text);
        edit->setSelection(c.start, c.selected);
        switch (c.how) {
            case Typed:
                for (const char* key = c.input; *key; ++key) {
                    // A char passed to keyClick is sent as that character, so Backspace and Delete
                    // need their own keys.
                    if (*key == '\b') QTest::keyClick(edit, Qt::Key_Backspace);
                    else if (*key == '\x7F') QTest::keyClick(edit, Qt::Key_Delete);
                    else QTest::keyClick(edit, *key);
                }
                break;
            case Pasted:
                // The paste goes through the system clipboard, so this overwrites whatever the
                // clipboard held.
                QGuiApplication::clipboard()->setText(c.input);
                edit->paste();
                break;
            case Committed: {
                // An event with only a commit string inserts it at the cursor, as an input method
                // does when it finishes composing.
                QInputMethodEvent commit;
                commit.setCommitString(c.input);
                QApplication::sendEvent(edit, &commit);
                break;
            }
        }
        EXPECT_EQ(field.Text().Bytes(), c.result);
    }
}

// The margin labels lie over the edges of their fields and the maker's name over the lower half
// of the web button; the events come through the window as the window system sends them.
TEST_F(ProgramWindowTest, TheMouseOverAControlBeneathALabelReachesTheControl) {
    // Events sent to the window handle reach whichever widget Qt finds at the point, as the window
    // system's events do.
    QWindow* handle = window().Widget()->windowHandle();
    ASSERT_NE(handle, nullptr);
    auto& web = NotNil(window().PushButtonWeb(), "PushButtonWeb");
    auto& author = NotNil(window().LabelAuthor(), "LabelAuthor");
    ASSERT_TRUE(author.Widget()->geometry().contains(29, 308));
    // Moving away first and then to the point makes each case enter anew, so underMouse shows that
    // case alone.
    const QPoint kNowhere(5, 180);  // on no control: the pointer comes from there

    struct Click {
        QPoint at;
        bool webEnabled, opens;
    };
    // In the third and fourth cases the label's point does not reach the button; in the last case
    // the button is disabled, so it takes nothing.
    const Click clicks[] = {
        {{29, 308}, true, true}, {{29, 292}, true, true}, {{29, 318}, true, false},
        {{50, 310}, true, false}, {{29, 308}, false, false},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(std::to_string(click.at.x()) + "," + std::to_string(click.at.y()));
        web.SetEnabled(click.webEnabled);
        // Cleared so that each click's recorded calls are judged alone.
        Recorded().calls.clear();
        QTest::mouseMove(handle, kNowhere);
        QTest::mouseMove(handle, click.at);
        EXPECT_EQ(web.Widget()->underMouse(), click.opens);  // and so its help tag shows
        QTest::mouseClick(handle, Qt::LeftButton, {}, click.at);
        EXPECT_EQ(Recorded().calls, click.opens ? std::vector<std::string>{"OpenURL http://example.org/durodiz/"}
                                                : std::vector<std::string>{});
    }
    // Restored so that the later steps find the button enabled.
    web.SetEnabled(true);

    // Where the label overlaps no control, its text is still selected by the mouse: from there
    // the drag goes on over the button.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(60, 310));
    QTest::mouseMove(handle, QPoint(14, 310));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(14, 310));
    EXPECT_TRUE(Recorded().calls.empty());
    EXPECT_EQ(static_cast<QLabel*>(author.Widget())->selectedText(), "Zell");

    struct Edge {
        Ref<TextField> field;
        Ref<Label> label;
        QPoint at;
    };
    // Each point lies inside the label, over the edge of the field beneath it.
    const Edge edges[] = {
        {window().TextFieldMargT(), window().LabelMargT(), {141, 47}},
        {window().TextFieldMargL(), window().LabelMargL(), {42, 124}},
        {window().TextFieldMargB(), window().LabelMargB(), {141, 222}},
    };
    for (const Edge& edge : edges) {
        auto& field = NotNil(edge.field);
        SCOPED_TRACE(field.Name().Bytes());
        ASSERT_TRUE(NotNil(edge.label).Widget()->geometry().contains(edge.at));
        // Focus is moved away first, so the focus check shows that the click itself gave focus to
        // the field.
        NotNil(window().TextFieldMargR()).Widget()->setFocus();
        field.SetText("");
        QTest::mouseClick(handle, Qt::LeftButton, {}, edge.at);
        EXPECT_EQ(window().Widget()->focusWidget(), field.Widget());
        // Keys sent to the window go to its focus widget; std::string yields the three characters
        // without a terminator.
        for (char key : std::string("567")) QTest::keyClick(handle, key);
        EXPECT_EQ(field.Text().Bytes(), "567");
    }
    // Checks that no key typed for another field reached this one.
    EXPECT_EQ(NotNil(window().TextFieldMargR()).Text().Bytes(), "");
}

TEST_F(ProgramWindowTest, AFieldShowsBlackTextOnWhiteAtItsRight) {
    auto& field = NotNil(window().TextFieldMargT(), "TextFieldMargT");
    field.SetText("1440");
    const QImage image = field.Widget()->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, 4), QColor(Qt::white));
    // Three pixels are trimmed from each side so that the border is not counted as ink.
    const QImage inside = image.copy(3, 3, image.width() - 6, image.height() - 6);  // within the border
    const Ink ink = InkOf(inside);
    EXPECT_LT(ink.lightness, 40);
    // Right alignment means the gap after the ink is narrower than the gap before it.
    EXPECT_LT(inside.width() - ink.right, ink.left);  // right-aligned
}

TEST_F(ProgramWindowTest, TheDropAreaDrawsItsPicture) {
    auto& drop = NotNil(window().CanvasDrop(), "CanvasDrop");
    const QImage picture = NotNil(drop.Backdrop(), "the backdrop").Image().convertToFormat(QImage::Format_ARGB32);
    // Both images are converted to one format so that their pixels can be compared as plain
    // values.
    const QImage shown = drop.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int compared = 0;
    for (int y = 0; y < picture.height(); y += 8)
        for (int x = 0; x < picture.width(); x += 8)
            if (qAlpha(picture.pixel(x, y)) == 255) {
                EXPECT_EQ(shown.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
                ++compared;
            }
    // Guards against a picture with no opaque sample, which would make the check pass vacuously.
    EXPECT_GT(compared, 0);
}

TEST_F(ProgramWindowTest, TheBevelButtonsMembersGoThroughTheAppearancePlugin) {
    // Each entrypoint that the built-in plugin offers must be a known name.
    for (const auto& [name, code] : FindBuiltInPlugin("AppearancePak.plugin:0")->entrypoints)
        EXPECT_NE(std::find(kPluginEntrypointNames.begin(), kPluginEntrypointNames.end(), name),
                  kPluginEntrypointNames.end()) << name;

    auto& send = NotNil(window().BevelButtonSend(), "BevelButtonSend");
    auto* button = static_cast<QToolButton*>(send.Widget());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    send.SetIcon(nullptr);
    EXPECT_EQ(send.Icon(), nullptr);
    EXPECT_TRUE(button->icon().isNull());

    // With the plugins cleared, SetIcon throws, which shows that the member depends on the plugin.
    RuntimeClearPlugins();
    EXPECT_THROW(send.SetIcon(nullptr), UnsupportedOperationException);
}

TEST_F(ProgramWindowTest, EveryControlReadsBackItsTable) {
    for (const char* name : {"PushButtonWeb", "CanvasDrop", "TextFieldMargR", "PushButtonChange", "LabelAuthor",
                             "LabelVersion", "BevelButtonClear"}) {
        // A control of its own, in a window of the framework's, with nothing but its table.
        const ClassInfo& cls = *window()._ControlByName(name)->Class();
        // A fresh control of the same class receives only its table, so the window's own copy
        // cannot mask a value that the table failed to set.
        Ref<Object> control = window().__New(cls);
        CallVirtual<void>(*control, "Constructor");
        const std::string& table = ControlTable(name);
        RuntimeMassPropertySetter(*control, table);
        for (const auto& [property, value] : Entries(cls, table))
            EXPECT_EQ(cls.FindProperty(property)->get(*control), value) << name << "." << property;
    }
}

// A control takes a table's values first and shows them once it has read them all, even when
// the table turns out to be faulty half way: it is never left waiting for the table's end.
TEST_F(ProgramWindowTest, AControlShowsWhatATableGaveItEvenWhenTheTableFails) {
    auto& label = NotNil(window().LabelFile(), "LabelFile");
    auto* widget = static_cast<QLabel*>(label.Widget());
    // "Heigth" names no property of a label, so the table fails after "Text" has been applied.
    const std::string table = PropertyTable().String("Text", "read.rtf").Integer("Heigth", 1).Bytes();

    EXPECT_THROW(RuntimeMassPropertySetter(label, table), PropertyTableException);
    EXPECT_EQ(widget->text(), "read.rtf");

    // A later SetText still shows, so the control is not left waiting for the rest of the table.
    label.SetText("later.rtf");
    EXPECT_EQ(widget->text(), "later.rtf");
}

TEST(ControlTables, EncodeAsTheFrameworkReadsThem) {
    const std::string& web = ControlTable("PushButtonWeb");
    // The search strings carry explicit lengths because they hold NUL bytes, at which a char*
    // constructor would stop.
    EXPECT_NE(web.find(std::string("Caption \0\0\0\x01W", 12)), std::string::npos);
    EXPECT_NE(web.find(std::string("Height \0\0\0\x1E", 11)), std::string::npos);
    EXPECT_NE(web.find(std::string("Index \x80\0\0\0", 10)), std::string::npos);
    EXPECT_EQ(ControlTable("PushButtonChange").find("Caption "), std::string::npos);
    EXPECT_EQ(ControlTable("LabelHelp").find("Text "), std::string::npos);
    EXPECT_NE(ControlTable("LabelFile").find("Multiline "), std::string::npos);
    // A control that has no table makes ControlTable throw.
    EXPECT_THROW(ControlTable("PushButtonNone"), UnsupportedOperationException);
}

TEST_F(ProgramWindowTest, AMarginLabelDoesNotHideTheTopOfTheFieldBelowIt) {
    auto& field = NotNil(window().TextFieldMargT(), "TextFieldMargT");
    auto& label = NotNil(window().LabelMargT(), "LabelMargT");
    // The label's bottom edge minus the field's top edge gives the rows in which the two overlap.
    const int overlap = label.Top() + label.Height() - field.Top();
    ASSERT_EQ(overlap, 4);
    const QImage own = field.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = window().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // In the overlapping rows, the window's picture must match the field's own, so the label draws
    // nothing over the field.
    for (int y = 0; y < overlap; ++y)
        for (int x = 0; x < own.width(); ++x)
            ASSERT_EQ(whole.pixel(field.Left() + x, field.Top() + y), own.pixel(x, y)) << x << "," << y;
}

// A label that is neither selectable nor has a help tag leaves the mouse to what lies beneath
// it, here the window; given a help tag or made selectable, it takes the mouse where no control
// lies beneath it, so that its tag shows and its text can be selected.
TEST_F(ProgramWindowTest, ALabelTakesTheMouseOnlyWhileItHasAUseForIt) {
    QWindow* handle = window().Widget()->windowHandle();
    ASSERT_NE(handle, nullptr);
    auto& file = NotNil(window().LabelFile(), "LabelFile");
    const QPoint at(141, 263), kNowhere(5, 180);
    ASSERT_TRUE(file.Widget()->geometry().contains(at));

    struct Step {
        const char* helpTag;
        bool selectable, takesMouse;
    };
    // The steps turn each use on and off again in turn, so the label must give the mouse back
    // after each.
    const Step steps[] = {
        {"", false, false}, {"The document's name", false, true}, {"", false, false}, {"", true, true},
        {"", false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.helpTag) + (step.selectable ? ", selectable" : ""));
        file.SetHelpTag(step.helpTag);
        file.SetSelectable(step.selectable);
        QTest::mouseMove(handle, kNowhere);
        QTest::mouseMove(handle, at);
        EXPECT_EQ(file.Widget()->underMouse(), step.takesMouse);
    }
}
