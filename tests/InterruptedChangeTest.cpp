#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

#include "FaultSupport.h"
#include "TestFiles.h"
#include "runtime/NotNil.h"

// "Change" cut short at each of its system calls in turn, by a kill, or by another user who puts
// a link in the place of the document's folder; and the order in which it flushes and gives
// permissions, which decides what a power cut leaves.
using InterruptedChangeTest = StartedProgramWindowTest;

namespace {
const std::string kOriginal = "{\\rtf1\\margl1800\\margr1200 " + std::string(150 * 1024, 'x') + "}";
const std::string kWritten = "{\\rtf1\\margl1800\\margr1200\\margt1440\\margb1440 " + std::string(150 * 1024, 'x') + "}";

// A document in a folder of its own, as a case of the tables below sets it up.
struct Setting {
    const char* name;
    bool secondName;         // rewritten in place
    uid_t owner;             // 0: the test's own user
    gid_t group;
    mode_t mode;
    const char* accessList;  // setfacl entries, or nullptr
    uid_t writer;            // 0: "Change" runs as root; else as this user, a member of the group
};

const Setting kSettings[] = {
    {"one name", false, 0, 0, 0644, nullptr, 0},
    {"a second name", true, 0, 0, 0644, nullptr, 0},
    {"another user's document with an access list, by root", false, 4242, 4343, 0640, "u:4244:r--", 0},
    {"another user's document with an access list, by a member of its group who is not root", false, 4242, 4343,
     0660, "u:4244:r--", 4245},
};

// The file's owner, group, mode and access list, which a document keeps through "Change".
std::string IdentityOf(const QString& path) {
    const struct stat info = StatOf(path);
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " + std::to_string(info.st_mode & 07777) +
           " " + AttributeOf(path, "system.posix_acl_access");
}

// Makes the document of `setting` in `folder`; "" once made, else why it cannot be made here.
std::string Make(const Setting& setting, const QString& folder) {
    if ((setting.owner || setting.writer) && ::geteuid() != 0) return "another user's document is made by root only";
    const QString path = folder + "/doc.rtf";
    WriteBytes(path, kOriginal);
    if (setting.secondName && !AddName(path, folder + "/other.rtf")) return std::strerror(errno);
    const QByteArray name = QFile::encodeName(path);
    if ((setting.owner && ::chown(name.constData(), setting.owner, setting.group) != 0) ||
        ::chmod(name.constData(), setting.mode) != 0 || ::chmod(QFile::encodeName(folder).constData(), 0777) != 0)
        return std::strerror(errno);
    const std::string list = setting.accessList ? std::string("setfacl -m '") + setting.accessList + "' '" +
                                                      name.toStdString() + "' 2>/dev/null"
                                                : "";
    if (!list.empty() && std::system(list.c_str()) != 0) return "no access control list can be set here (setfacl)";
    return "";
}

// Becomes the user who writes in `setting`, where that is not root.
bool BecomeWriter(const Setting& setting) {
    if (!setting.writer) return true;
    const gid_t groups[] = {setting.group};
    return ::setgroups(1, groups) == 0 && ::setgid(setting.writer) == 0 && ::setuid(setting.writer) == 0;
}

// "Change" in a traced child, which `at` meets as it enters its `call`th system call. Gives back
// what the child showed, "skip: ..." where it cannot be traced, or nullopt where it made fewer calls.
std::optional<std::string> PushedUntilCall(WindowVelloran& window, const Setting& setting, int call,
                                           const std::function<void(pid_t)>& at) {
    const std::string report = TracedUntil([call, made = 0](long, const std::string&) mutable { return ++made == call; },
                                           [&] {
                                               if (!BecomeWriter(setting)) return std::string("cannot become the writer");
                                               NotNil(window.PushButtonChange()).Push();
                                               return Joined(Recorded().calls);
                                           },
                                           at);
    if (report.rfind("the child never made the call awaited", 0) == 0) return std::nullopt;
    return report;
}

// The names in `folder` that are not the document's own.
QStringList BesideOf(const QString& folder, bool secondName) {
    QStringList beside = EntriesOf(folder);
    beside.removeAll("doc.rtf");
    if (secondName) beside.removeAll("other.rtf");
    return beside;
}

// Kills "Change" of the document of `setting`, made afresh in a folder of its own in `folder`,
// at each of its system calls in turn. Says, a line each, what a kill left that the user could not
// mend by the README: a document that holds part of a text while its former text is not beside
// it, a document that lost its owner, group, mode or access list, or a file beside it whose name
// says it holds a whole text and that does not. Gives back "skip: ..." where that cannot be tried.
std::string KilledAtEachCall(WindowVelloran& window, const Setting& setting, const QString& folder,
                             bool namesShareBytes = true) {
    std::string report;
    int call = 1;
    for (;; ++call) {
        const std::string at = "killed at call " + std::to_string(call) + ": ";
        QTemporaryDir dir(folder + "/killed-XXXXXX");
        const QString path = dir.filePath("doc.rtf");
        if (const std::string cannot = Make(setting, dir.path()); !cannot.empty()) return "skip: " + cannot;
        const std::string identity = IdentityOf(path);
        if (!window.Margins(Item(path))) return at + "the document was not marked\n";
        const auto traced = PushedUntilCall(window, setting, call, [](pid_t changing) { ::kill(changing, SIGKILL); });
        if (!traced) break;
        if (traced->rfind("skip: ", 0) == 0) return *traced;
        const std::string now = ReadBytes(path);
        if (IdentityOf(path) != identity) report += at + "the document is " + IdentityOf(path) + ", not " + identity + "\n";
        if (setting.secondName && namesShareBytes && ReadBytes(dir.filePath("other.rtf")) != now)
            report += at + "the second name holds another text\n";
        bool formerBeside = false;
        for (const QString& left : BesideOf(dir.path(), setting.secondName)) {
            const std::string holds = ReadBytes(dir.filePath(left));
            formerBeside = formerBeside || holds == kOriginal;
            if (holds != kOriginal && holds != kWritten && !left.endsWith(".partial"))
                report += at + left.toStdString() + " holds " + std::to_string(holds.size()) + " bytes, not a whole text\n";
        }
        // A document rewritten in place holds part of a text only while its former text is
        // beside it, to be copied back.
        if (now != kOriginal && now != kWritten && !formerBeside)
            report += at + "the document holds part of a text, and its former text is not beside it\n";
    }
    if (call < 20) report += "only " + std::to_string(call - 1) + " calls were made: this is not \"Change\"\n";
    return report;
}
}  // namespace

// A kill at any moment leaves the document whole, its former text or its new one, with its owner,
// group, mode and access list, or, while it is rewritten in place, its former text beside it; and
// any file it leaves beside the document holds a whole text, which the user may copy over the
// document as the README says. A power cut leaves no more: a file gets its name only once its
// bytes are on disk (checked in the next test).
TEST_F(InterruptedChangeTest, AChangeKilledAtAnyCallLeavesOnlyWholeTexts) {
    SkippedCases skipped(std::size(kSettings));
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        const std::string report = KilledAtEachCall(window(), setting, QDir::tempPath());
        if (report.rfind("skip: ", 0) == 0) {
            skipped.Skip(setting.name, report);
            continue;
        }
        EXPECT_EQ(report, "");
    }
    if (skipped.All()) GTEST_SKIP() << skipped.Reason();
}

// Where the file system has no files without a name (a FUSE file system, bindfs, here), a file
// beside the document is made under a name that ends in ".partial" until it is whole: the
// promise is kept for every other name.
TEST_F(InterruptedChangeTest, OnAFileSystemWithoutAnonymousFilesOnlyAPartialNameHoldsPartOfAText) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source"), disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(source) && QDir().mkpath(disk));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const ChildOutcome outcome = InChild([&]() -> std::string {
        ::alarm(240);
        if (const std::string mounted = MountedInOwnNamespace(
                {"-t", "fuse.bindfs", QFile::encodeName(source).toStdString(), QFile::encodeName(disk).toStdString()});
            !mounted.empty())
            return mounted + " (bindfs)";
        std::string report;
        const int anonymous = ::open(QFile::encodeName(disk).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (anonymous >= 0) {
            ::close(anonymous);
            report = "skip: this file system has files without a name";
        }
        // bindfs shows each name of a file as a file of its own, whose bytes the system keeps apart.
        for (const Setting& setting : {kSettings[0], kSettings[1]})
            if (report.empty()) report = KilledAtEachCall(window(), setting, disk, false);
        const std::string unmount = "umount '" + QFile::encodeName(disk).toStdString() + "'";
        if (std::system(unmount.c_str()) != 0) report += "the file system could not be unmounted\n";
        return report;
    });
    if (outcome.report.rfind("skip: ", 0) == 0) GTEST_SKIP() << outcome.report;
    EXPECT_TRUE(outcome.exited) << "killed by signal " << outcome.signal;
    EXPECT_EQ(outcome.report, "");
}

// A file beside the document gets no permission (access list, owner or mode) before every byte
// written to it is on disk: a power cut, after the system wrote what it knew of the file but not
// its bytes, could otherwise leave a named file that looks whole and holds zeros.
TEST_F(InterruptedChangeTest, AFileBesideTheDocumentGetsItsPermissionsOnlyOnceItsBytesAreOnDisk) {
    SkippedCases skipped(std::size(kSettings));
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.rtf");
        if (const std::string cannot = Make(setting, dir.path()); !cannot.empty()) {
            skipped.Skip(setting.name, cannot);
            continue;
        }
        const std::string document = QFileInfo(path).canonicalFilePath().toStdString();
        const std::string folder = QFileInfo(path).canonicalPath().toStdString() + "/";
        ASSERT_TRUE(window().Margins(Item(path)));

        // Each call on a file beside the document, in order, by the name the file had then and how
        // many files of that name were closed before it: a file without a name is named by its
        // inode, which the next such file may take.
        std::vector<std::pair<long, std::string>> calls;
        std::map<std::string, int> closed;
        const std::string report = TracedUntil(
            [&](long call, const std::string& file) {
                if (file.rfind(folder, 0) != 0 || file == document) return false;
                calls.emplace_back(call, file + " " + std::to_string(closed[file]));
                if (call == SYS_close) ++closed[file];
                return false;
            },
            [&] {
                if (!BecomeWriter(setting)) return std::string("cannot become the writer");
                NotNil(window().PushButtonChange()).Push();
                return Joined(Recorded().calls);
            },
            [](pid_t) {});
        if (report.find("skip: ") != std::string::npos) {
            skipped.Skip(setting.name, report);
            continue;
        }
        EXPECT_EQ(ReadBytes(path), kWritten);

        std::map<std::string, size_t> lastWrite, flushedAfter;  // by file: indices into calls
        for (size_t at = 0; at < calls.size(); ++at) {
            const auto& [call, file] = calls[at];
            if (call == SYS_write || call == SYS_pwrite64) lastWrite[file] = at + 1;
            if (call == SYS_fsync || call == SYS_fdatasync) flushedAfter[file] = lastWrite[file];
        }
        for (size_t at = 0; at < calls.size(); ++at) {
            const auto& [call, file] = calls[at];
            const bool permission = call == SYS_fchmod || call == SYS_fchown || call == SYS_fsetxattr ||
                                    call == SYS_fremovexattr;
            if (!permission || !lastWrite.count(file)) continue;  // a file never written holds no bytes
            EXPECT_LT(lastWrite[file], at) << file << " was written after it got a permission";
            EXPECT_TRUE(flushedAfter.count(file) && flushedAfter[file] == lastWrite[file])
                << file << " got a permission before its bytes were flushed";
        }
    }
    if (skipped.All()) GTEST_SKIP() << skipped.Reason();
}

// Another user who may write a folder on the document's path puts a link to a folder of root's
// in its place, at each of "Change"'s system calls in turn, while root changes that user's
// document: nothing in root's folder is touched. The folder "Change" opened is the one it writes.
TEST_F(InterruptedChangeTest, AFolderSwappedForALinkWhileChangeRunsKeepsItsFilesApart) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of root's that others may not write is tried by root only";
    const std::string roots = "{\\rtf1\\margl100 root's own}";
    SkippedCases skipped(2);
    for (const Setting& setting : {kSettings[0], kSettings[1]}) {
        SCOPED_TRACE(setting.name);
        for (int call = 1;; ++call) {
            SCOPED_TRACE("swapped at call " + std::to_string(call));
            QTemporaryDir dir;
            const QString users = dir.filePath("user"), moved = dir.filePath("moved"), root = dir.filePath("root");
            ASSERT_TRUE(QDir().mkpath(users) && QDir().mkpath(root));
            WriteBytes(root + "/doc.rtf", roots);
            if (setting.secondName) {
                ASSERT_TRUE(AddName(root + "/doc.rtf", root + "/other.rtf"));
            }
            ASSERT_EQ(Make(setting, users), "");
            ASSERT_TRUE(window().Margins(Item(users + "/doc.rtf")));
            const auto report = PushedUntilCall(window(), setting, call, [&](pid_t) {
                ASSERT_EQ(::rename(QFile::encodeName(users).constData(), QFile::encodeName(moved).constData()), 0);
                ASSERT_EQ(::symlink("root", QFile::encodeName(users).constData()), 0);
            });
            if (!report) break;
            if (report->rfind("skip: ", 0) == 0) {
                skipped.Skip(setting.name, *report);
                break;
            }
            EXPECT_EQ(ReadBytes(root + "/doc.rtf"), roots);
            EXPECT_EQ(EntriesOf(root).size(), setting.secondName ? 2 : 1) << EntriesOf(root).join(", ").toStdString();
            const std::string now = ReadBytes(moved + "/doc.rtf");
            EXPECT_TRUE(now == kOriginal || now == kWritten) << "the user's document holds part of a text";
            EXPECT_EQ(BesideOf(moved, setting.secondName), QStringList());
        }
    }
    if (skipped.All()) GTEST_SKIP() << skipped.Reason();
}
