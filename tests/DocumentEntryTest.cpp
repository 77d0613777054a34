/*
 * Tests how a document reaches the margin window: dropped on its drop area, raised by the
 * open-document event, or named on the command line; and what the window's buttons then do.
 * Documents fills a temporary folder with sample files. DocumentEntryTest turns URLs or raw bytes
 * into Qt drag-enter and drop events on the canvas, in that order. The tests then check the
 * application's item given (myMajorFolderItem), the file actually read (myFolderItem), the margin
 * fields and labels, and the recorded calls such as Beep, Launch and MessageBox.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <fstream>

#include "TestFiles.h"
#include "TestSupport.h"
#include "runtime/NotNil.h"
#include "runtime/Trace.h"
#include "shell/FileTypes.h"
#include "ui/EventLoop.h"

namespace {
// Carries \margl1800 and \margr1200 but no top or bottom margin, so a drop of it shows "1800" and
// "1200" in the left and right fields.
const char* const kDocument = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\margl1800\\margr1200 Hello}";
// Carries a left margin of 720 and a top margin of 900; Notes.txt holds these bytes, which is why
// its drop shows "900" in the top field.
const char* const kOther = "{\\rtf1\\ansi{\\fonttbl\\f0 Times;}\\margl720\\margt900 World}";

std::string Text(const Ref<TextField>& field) { return NotNil(field).Text().Bytes(); }
std::string Text(const Ref<Label>& label) { return NotNil(label).Text().Bytes(); }
// A null item becomes "(nil)", so a failed EXPECT_EQ prints a readable value instead of crashing
// on the dereference.
std::string PathOf(const Ref<FolderItem>& item) { return item ? item->ShellPath().Bytes() : "(nil)"; }

// Documents in a temporary folder: an ".rtf", a ".txt", an ".rtfd" package, and files that are
// not documents.
class Documents {
public:
    // Plain.rtf is RTF with no margin words, the case that brings the no-place message.
    // Report.rtfd is a folder whose text lives in TXT.rtf.
    Documents() {
        WriteBytes(Path("Letter.rtf"), kDocument);
        WriteBytes(Path("Other.rtf"), kOther);
        WriteBytes(Path("Notes.txt"), kOther);
        WriteBytes(Path("Picture.png"), "not a document");
        WriteBytes(Path("program.c"), "int main() {}");
        WriteBytes(Path("Plain.rtf"), "{\\rtf1 no place for margins}");
        QDir(dir_.path()).mkdir("Report.rtfd");
        WriteBytes(Path("Report.rtfd/TXT.rtf"), kDocument);
    }
    QString Path(const char* name) const { return dir_.filePath(name); }
    // Joins the encoded folder bytes with the name, the same form ShellPath().Bytes() yields, so
    // paths compare as bytes even when a name is not UTF-8.
    std::string Bytes(const char* name) const { return QFile::encodeName(dir_.path()).toStdString() + "/" + name; }

private:
    // Each test gets its own folder, removed with its files when the fixture is destroyed.
    QTemporaryDir dir_;
};

class DocumentEntryTest : public ProgramWindowTest {
protected:
    void TearDown() override {
        // A handler's exception that escaped the event dispatch is taken and reported here, before
        // the window is torn down.
        EXPECT_FALSE(RuntimeTakeEscapedException()) << "a handler raised an exception";
        ProgramWindowTest::TearDown();
    }

    QWidget* Canvas() { return NotNil(window().CanvasDrop()).Widget(); }

    // Drags what the mime data carries onto the drop area and drops it there, as a user does.
    void Drop(const QList<QUrl>& urls, const QString& text = {}) {
        QMimeData data;
        // Only a non-empty list or text is set, so a text-only drop carries no URL list at all.
        if (!urls.isEmpty()) data.setUrls(urls);
        if (!text.isEmpty()) data.setText(text);
        Drop(data);
    }
    // Drops addresses as another program's drag brings them: a list of lines of bytes.
    void DropAddresses(const QByteArray& addresses) {
        QMimeData data;
        // The bytes go in unparsed, so malformed addresses or ones that are not UTF-8 reach the
        // drop area exactly as written.
        data.setData("text/uri-list", addresses);
        Drop(data);
    }
    void Drop(const QMimeData& data) {
        // The enter event must come first and be accepted; if it is refused, the ASSERT stops this
        // helper and the drop is never sent.
        QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the drop area refused the drag";
        QDropEvent drop(QPointF(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &drop);
    }
    void Drop(const QString& path) { Drop({QUrl::fromLocalFile(path)}); }

    // Whether the drop area would take a drag of these items.
    bool TakesDrag(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // Only the enter event is sent, so no document is read and no beep is made.
        QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &enter);
        return enter.isAccepted();
    }

    Documents documents;
};
}  // namespace

TEST_F(DocumentEntryTest, ADroppedDocumentBecomesTheItemGivenAndShowsItsMargins) {
    Drop(documents.Path("Letter.rtf"));
    // For a plain .rtf the item given and the file read are the same file.
    EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Letter.rtf"));
    EXPECT_EQ(Text(window().TextFieldMargL()), "1800");
    EXPECT_EQ(Text(window().TextFieldMargR()), "1200");
    EXPECT_EQ(Text(window().LabelFile()), "Letter.rtf");
    EXPECT_TRUE(Recorded().calls.empty());  // no beep

    Drop(documents.Path("Notes.txt"));  // comes in through "special/any"
    EXPECT_EQ(Text(window().TextFieldMargT()), "900");
    EXPECT_EQ(PathOf(app().myFolderItem), documents.Bytes("Notes.txt"));
}

TEST_F(DocumentEntryTest, ADroppedPackageIsTheItemGivenWhileItsTextIsRead) {
    Drop(documents.Path("Report.rtfd"));
    EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Report.rtfd"));
    // For a package, the item given is the folder while the file read is its TXT.rtf.
    EXPECT_EQ(PathOf(app().myFolderItem), documents.Bytes("Report.rtfd/TXT.rtf"));
    EXPECT_EQ(Text(window().TextFieldMargL()), "1800");
    EXPECT_EQ(Text(window().LabelFile()), "Report.rtfd");
}

TEST_F(DocumentEntryTest, ADroppedFileOfAnotherKindIsTheItemGivenAndGetsOneBeep) {
    Drop(documents.Path("Letter.rtf"));
    Drop(documents.Path("Picture.png"));
    // The Beep comes from Picture.png alone; the earlier drop of Letter.rtf recorded nothing.
    EXPECT_EQ(Recorded().calls, std::vector<std::string>{"Beep"});
    EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Picture.png"));
    EXPECT_EQ(PathOf(app().myFolderItem), documents.Bytes("Letter.rtf"));  // the previous document stays
}

TEST_F(DocumentEntryTest, OfSeveralFilesDroppedTogetherOnlyTheFirstIsUsed) {
    Drop({QUrl::fromLocalFile(documents.Path("Other.rtf")), QUrl::fromLocalFile(documents.Path("Letter.rtf")),
          QUrl::fromLocalFile(documents.Path("Notes.txt"))});
    EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Other.rtf"));
    // 720 comes from Other.rtf, the first URL; the later URLs are ignored.
    EXPECT_EQ(Text(window().TextFieldMargL()), "720");
}

TEST_F(DocumentEntryTest, ADropWithoutAFileBeepsOnceAndKeepsTheItemGiven) {
    Drop(documents.Path("Letter.rtf"));
    Drop({}, "some text");
    Drop({QUrl("http://example.org/Letter.rtf")});
    // The text-only drop and the http address each beep once.
    EXPECT_EQ(Recorded().calls, (std::vector<std::string>{"Beep", "Beep"}));
    EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Letter.rtf"));
}

TEST_F(DocumentEntryTest, AnAddressThatNamesNoLocalFileBringsNoFile) {
    Drop(documents.Path("Letter.rtf"));
    const QByteArray folder = QUrl::fromLocalFile(documents.Path("")).toEncoded() + "/";
    for (const QByteArray& address : {QByteArray("file:"), QByteArray("file:///tmp/a%00b.rtf"),
                                      folder + "Let%00ter.rtf", "file://elsewhere" + folder.mid(7) + "Letter.rtf",
                                      QByteArray("file:Letter.rtf")}) {
        SCOPED_TRACE(address.toStdString());
        Recorded().calls.clear();
        // A line of a uri-list ends in CR LF.
        DropAddresses(address + "\r\n");
        EXPECT_EQ(Recorded().calls, std::vector<std::string>{"Beep"});
        EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Letter.rtf"));
    }

    // Such an address is no item of the drag, so a file after it comes first.
    DropAddresses("file:\r\n" + folder + "Other.rtf\r\n");
    EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Other.rtf"));
}

TEST_F(DocumentEntryTest, ADroppedNameComesAsItsBytesThoughTheyAreNotUtf8) {
    // A lone 0xE9 byte is not valid UTF-8; the drop sends it percent-encoded as %E9.
    const std::string name = documents.Bytes("caf\xE9.rtf");
    std::ofstream(name) << kDocument;
    DropAddresses(QUrl::fromLocalFile(documents.Path("")).toEncoded() + "/caf%E9.rtf\r\n");
    EXPECT_EQ(PathOf(app().myMajorFolderItem), name);
    ::unlink(name.c_str());  // Qt cannot name it to remove the folder
}

// A document named from a current folder whose own path is longer than the system takes is
// opened from there, as the system opens it, and so is a package's text.
TEST_F(DocumentEntryTest, ADocumentNamedFromACurrentFolderDeeperThanThePathLimitOpens) {
    DeepFolder deep;
    // The rest of the test runs inside this deep folder, so the items below are named relative to
    // it.
    ASSERT_TRUE(deep.Enter()) << std::strerror(errno);
    DeepFolder::Write("Letter.rtf", kDocument);
    ASSERT_EQ(::mkdirat(AT_FDCWD, "Report.rtfd", 0700), 0);
    DeepFolder::Write("Report.rtfd/TXT.rtf", kOther);
    const struct {
        const char *given, *left, *right, *file, *written;
    } cases[] = {
        {"Letter.rtf", "1800", "1200", "Letter.rtf",
         "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\margl1800\\margr1200\\margt1440\\margb1440 Hello}"},
        {"Report.rtfd", "720", "1440", "Report.rtfd/TXT.rtf",
         "{\\rtf1\\ansi{\\fonttbl\\f0 Times;}\\margl720\\margr1440\\margt900\\margb1440 World}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        Recorded().calls.clear();
        // Margins is called directly with a relative item, without any drop.
        EXPECT_TRUE(window().Margins(FolderItem::FromShellPath(c.given)));
        EXPECT_EQ(Recorded().calls, std::vector<std::string>{});
        EXPECT_EQ(Text(window().LabelFile()), c.given);
        EXPECT_EQ(Text(window().TextFieldMargL()), c.left);
        EXPECT_EQ(Text(window().TextFieldMargR()), c.right);
        EXPECT_TRUE(NotNil(window().PushButtonChange()).Enabled());
        NotNil(window().PushButtonChange()).Push();
        EXPECT_EQ(Recorded().calls, std::vector<std::string>{});
        // The file is read back through the deep folder to check what Change wrote.
        EXPECT_EQ(DeepFolder::Read(c.file), c.written);
    }
}

TEST_F(DocumentEntryTest, TheDropAreaTakesLocalFilesOfItsKindsOnly) {
    // The file types are registered before the drags and released at the end, one release for each
    // kind.
    InitFileTypes();
    EXPECT_TRUE(TakesDrag({QUrl::fromLocalFile(documents.Path("Letter.rtf"))}));
    EXPECT_TRUE(TakesDrag({QUrl::fromLocalFile(documents.Path("Report.rtfd"))}));
    EXPECT_TRUE(TakesDrag({QUrl::fromLocalFile(documents.Path("Picture.png"))}));  // Margins decides
    // gone.rtf does not exist, so the drag is refused at enter.
    EXPECT_FALSE(TakesDrag({QUrl::fromLocalFile(documents.Path("gone.rtf"))}));
    EXPECT_TRUE(TakesDrag({QUrl("http://example.org/Letter.rtf")}));  // brings no file: refused by a beep
    ReleaseFileTypeRtf();
    ReleaseFileTypeText();
    ReleaseFileTypeRtfd();
}

TEST_F(DocumentEntryTest, TheVersionLabelShowsTheApplicationsVersion) {
    EXPECT_EQ(Text(window().LabelVersion()), "V1.0.0");
}

TEST_F(DocumentEntryTest, TheWebButtonOpensTheMakersPageEachTime) {
    NotNil(window().PushButtonWeb()).Push();
    NotNil(window().PushButtonWeb()).Push();
    // Each push records its own OpenURL call; nothing is remembered between pushes.
    EXPECT_EQ(Recorded().calls, (std::vector<std::string>(2, "OpenURL http://example.org/durodiz/")));
    EXPECT_EQ(Text(window().LabelAuthor()), "Zell");
}

TEST_F(DocumentEntryTest, SendOpensTheItemGivenThePackageNotItsText) {
    Drop(documents.Path("Letter.rtf"));
    NotNil(window().BevelButtonSend()).Push();
    Drop(documents.Path("Report.rtfd"));
    NotNil(window().BevelButtonSend()).Push();
    // Send launches the item given, so for the package it is Report.rtfd, not TXT.rtf.
    EXPECT_EQ(Recorded().calls, (std::vector<std::string>{"Launch " + documents.Bytes("Letter.rtf"),
                                                          "Launch " + documents.Bytes("Report.rtfd")}));
}

TEST_F(DocumentEntryTest, SendStaysAfterTheNoPlaceMessageAndOpensThatDocument) {
    Drop(documents.Path("Plain.rtf"));
    EXPECT_TRUE(NotNil(window().BevelButtonSend()).Visible());
    NotNil(window().BevelButtonSend()).Push();
    ASSERT_FALSE(Recorded().calls.empty());
    EXPECT_EQ(Recorded().calls.back(), "Launch " + documents.Bytes("Plain.rtf"));
}

TEST_F(DocumentEntryTest, ClearEmptiesTheFieldsAndForgetsTheFileButNotTheName) {
    Drop(documents.Path("Letter.rtf"));
    // The content read is kept so that Clear can be shown to leave it untouched.
    const String text = app().myFileContent;
    NotNil(window().BevelButtonClear()).Push();

    // Clear drops the file read but keeps the item given and its name in the label.
    EXPECT_EQ(app().myFolderItem, nullptr);
    EXPECT_EQ(PathOf(app().myMajorFolderItem), documents.Bytes("Letter.rtf"));
    EXPECT_EQ(app().myFileContent, text);
    EXPECT_FALSE(NotNil(window().PushButtonChange()).Enabled());
    EXPECT_FALSE(NotNil(window().BevelButtonSend()).Visible());
    EXPECT_FALSE(NotNil(window().BevelButtonClear()).Visible());
    for (const auto& field : {window().TextFieldMargL(), window().TextFieldMargR(), window().TextFieldMargT(),
                              window().TextFieldMargB()})
        EXPECT_EQ(Text(field), "");
    for (const auto& label : {window().LabelMargL(), window().LabelMargR(), window().LabelMargT(), window().LabelMargB()})
        EXPECT_EQ(Text(label), "");
    EXPECT_EQ(Text(window().LabelFile()), "Letter.rtf");

    // The same document given again is read afresh.
    Drop(documents.Path("Letter.rtf"));
    EXPECT_EQ(Text(window().TextFieldMargL()), "1800");
    EXPECT_TRUE(NotNil(window().PushButtonChange()).Enabled());
}

TEST_F(DocumentEntryTest, HelpOpensTheHelpDocumentAndChangesNothing) {
    Drop(documents.Path("Letter.rtf"));
    Recorded().calls.clear();
    NotNil(window().PushButtonHelp()).Push();
    ASSERT_EQ(Recorded().calls.size(), 1u);
    EXPECT_EQ(Recorded().calls[0],
              "Launch " + QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources/Velloran.rtfd").toStdString());
    EXPECT_EQ(Text(window().TextFieldMargL()), "1800");
    EXPECT_EQ(PathOf(app().myFolderItem), documents.Bytes("Letter.rtf"));
}

TEST(Help, WithoutTheHelpDocumentTheUserIsTold) {
    // Runs the HelpInAPrivateBundle tests in a bundle holding only VelloranDrop.png. Success needs
    // exit code 0 and one passed test.
    const auto [exitCode, output] = RunInPrivateBundle({"VelloranDrop.png"}, "HelpInAPrivateBundle.*");
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// The half of the test above that runs in a bundle without the help document.
class HelpInAPrivateBundle : public ProgramWindowTest {};
TEST_F(HelpInAPrivateBundle, SaysThereIsNoHelp) {
    // Without the private-bundle variable the test is skipped, so the ordinary run never reports a
    // missing help document.
    if (qEnvironmentVariable(kPrivateBundle).isEmpty()) GTEST_SKIP() << "runs in a bundle of its own, started by Help";
    Recorded().calls.clear();
    NotNil(window().PushButtonHelp()).Push();
    EXPECT_EQ(Recorded().calls, std::vector<std::string>{"MessageBox Pas d'aide disponible"});
}

// The open-document event, as the Finder or a file manager's "Open with" raises it.
class OpenDocumentTest : public ::testing::Test {
protected:
    // Only the program's services start here; no window is created, which the open-document tests
    // rely on.
    void SetUp() override { StartProgramServices(); }
    void TearDown() override { EXPECT_FALSE(RuntimeTakeEscapedException()); }
    void Open(const QString& path) { AppInstance()->OpenDocument(Item(path)); }

    Documents documents;
};

TEST_F(OpenDocumentTest, ADocumentOpenedBeforeTheWindowExistsMakesTheWindowThere) {
    // Checks that the window does not yet exist, so the window found after the open was made by
    // that open.
    ASSERT_EQ(RuntimeGetImplicitWindow("WindowVelloran.WindowVelloran"), nullptr);
    Open(documents.Path("Letter.rtf"));

    ASSERT_EQ(RuntimeWindows().size(), 1u);
    Ref<WindowVelloran> window = ImplicitWindowVelloran();  // start-up's delegate finds it
    EXPECT_EQ(RuntimeWindows().size(), 1u);
    EXPECT_EQ(Text(window->TextFieldMargL()), "1800");
    EXPECT_EQ(PathOf(AppInstance()->myMajorFolderItem), documents.Bytes("Letter.rtf"));
    EXPECT_EQ(PathOf(AppInstance()->myFolderItem), documents.Bytes("Letter.rtf"));
    EXPECT_TRUE(Recorded().calls.empty());
}

TEST_F(OpenDocumentTest, ARefusedItemGetsTheReadersSignalAndOneBeepMore) {
    Open(documents.Path("Letter.rtf"));
    Open(documents.Path("program.c"));
    // One beep comes from the reader refusing program.c, and one more from the window.
    EXPECT_EQ(Recorded().calls, (std::vector<std::string>{"Beep", "Beep"}));
    EXPECT_EQ(PathOf(AppInstance()->myMajorFolderItem), documents.Bytes("program.c"));
    EXPECT_EQ(PathOf(AppInstance()->myFolderItem), documents.Bytes("Letter.rtf"));

    Recorded().calls.clear();
    Open(documents.Path("Plain.rtf"));
    // For Plain.rtf the no-place message comes first and then a single beep.
    EXPECT_EQ(Recorded().calls, (std::vector<std::string>{"MessageBox " + WindowVelloran::K_NOTMARGED("").Bytes(), "Beep"}));
}

TEST_F(OpenDocumentTest, ASecondDocumentReplacesTheFirst) {
    Open(documents.Path("Letter.rtf"));
    Open(documents.Path("Report.rtfd"));
    EXPECT_EQ(PathOf(AppInstance()->myMajorFolderItem), documents.Bytes("Report.rtfd"));
    EXPECT_EQ(PathOf(AppInstance()->myFolderItem), documents.Bytes("Report.rtfd/TXT.rtf"));
    EXPECT_EQ(Text(ImplicitWindowVelloran()->LabelFile()), "Report.rtfd");
}

TEST(CommandLine, DocumentsOnTheCommandLineArriveOneByOneInOrder) {
    Documents documents;
    std::string labelFile, itemGiven;
    std::vector<std::string> opened;
    std::string first = documents.Bytes("Letter.rtf"), second = documents.Bytes("Other.rtf");
    RuntimeSetTraceObserver([&](std::string_view call) {
        if (!call.starts_with("OpenDocument ")) return;
        // 13 is the length of "OpenDocument " with its space, so only the path is kept.
        opened.emplace_back(call.substr(13));
        // The window closes at the next turn of the event loop after the last document came.
        if (opened.size() < 2) return;
        // Deferring with a zero timer lets the second document's handling finish before the label
        // and item are read and the window is closed, which ends ProgramMain.
        QTimer::singleShot(0, [&] {
            labelFile = Text(ImplicitWindowVelloran()->LabelFile());
            itemGiven = PathOf(AppInstance()->myMajorFolderItem);
            ImplicitWindowVelloran()->Widget()->close();
        });
    });
    char name[] = "Velloran";
    // argv needs writable char pointers, so both the program name and the paths come from
    // non-const buffers.
    char* argv[] = {name, first.data(), second.data(), nullptr};
    EXPECT_EQ(ProgramMain(3, argv), 0);
    // The observer captures local variables by reference, so it is removed before they go out of
    // scope.
    RuntimeSetTraceObserver(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{first, second}));
    EXPECT_EQ(labelFile, "Other.rtf");
    EXPECT_EQ(itemGiven, second);
}
