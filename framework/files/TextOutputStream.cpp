#include "TextOutputStream.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "FileBytes.h"
#include "runtime/RuntimeException.h"

namespace {
// The system's reason, isolated like a name: it stands among the stream's own words.
std::string Reason(int error = errno) { return StringIsolated(std::strerror(error)).Bytes(); }

// A name among the stream's own words, which its bidirectional controls cannot turn around.
std::string Shown(const std::string& name) { return StringIsolated(name).Bytes(); }

// The end of the name of a file beside the old one that does not yet hold a whole text, where
// the file system has no anonymous files.
const char* const kPartial = ".partial";

// Puts every byte of `from` into `to`, a new and empty file, digesting them on the way where
// asked. False, with errno set, where any of it fails.
bool CopyInto(int from, int to, Digest* digest) {
    off_t at = 0;
    return ReadPieces(from, 0, [&](std::string_view piece) {
        if (digest) digest->Add(piece);
        if (!WriteAt(to, piece, at)) return false;
        at += static_cast<off_t>(piece.size());
        return true;
    });
}

// Digests every byte of the file open at `fd`. False, with errno set, where reading fails.
bool DigestAll(int fd, Digest& digest) {
    return ReadPieces(fd, 0, [&digest](std::string_view piece) {
        digest.Add(piece);
        return true;
    });
}

// Whether the files open at `a` and `b` hold the same bytes. Allocates nothing.
bool SameBytes(int a, int b) {
    struct stat infoA, infoB;
    if (::fstat(a, &infoA) != 0 || ::fstat(b, &infoB) != 0 || infoA.st_size != infoB.st_size) return false;
    char other[kPieceSize];
    off_t at = 0;
    return ReadPieces(a, 0, [&](std::string_view piece) {
        const bool same = ReadAt(b, other, piece.size(), at) == static_cast<ssize_t>(piece.size()) &&
                          std::memcmp(piece.data(), other, piece.size()) == 0;
        at += static_cast<off_t>(piece.size());
        return same;
    });
}

// A mount point cannot be renamed over. It is the root of its mount, or, where the system
// cannot tell that, lies on another device than its folder.
bool IsMountPoint(int fd, const struct stat& info, int folderFd) {
    struct statx extended {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 &&
        (extended.stx_attributes & extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return true;
    struct stat folder;
    return ::fstat(folderFd, &folder) != 0 || folder.st_dev != info.st_dev;
}

const char* const kChanged = "another program changed it since it was read; it was left as it is";
const char* const kReplaced =
    "another program put another file in its place while it was written, so the new text did not reach it";
const char* const kPrivilegesNotGiven = "its set-ID bits and file capability could not be given back";
const char* const kOthersActed =
    "its set-ID bits and file capability were not given back: another program changed its owner, group or "
    "permissions while it was written";
}  // namespace

Ref<TextOutputStream> TextOutputStream::Create(const Ref<FolderItem>& item, const std::optional<FileStamp>& expected) {
    if (!item) throw NilObjectException("TextOutputStream.Create was given a nil item");
    Ref<TextOutputStream> stream(new TextOutputStream(item->ShellPath().Bytes(), item->SystemPath().Bytes()));
    stream->Open(expected);
    return stream;
}

// Nothing here may escape, and nothing allocates before the former text is back.
TextOutputStream::~TextOutputStream() {
    try {
        if (phase_ != Phase::Closed) Discard();
    } catch (...) {
    }
    CloseFiles();
}

// Nothing but a regular file is opened: opening a pipe or a device can itself have an effect.
// The descriptor is checked again: the name must still lead to the file that was looked at.
void TextOutputStream::Open(const std::optional<FileStamp>& expected) {
    struct stat named, info;
    Locate(named, expected.has_value());
    if (!S_ISREG(named.st_mode)) Fail("it is not a regular file");
    fileFd_ = ::openat(folderFd_, name_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fileFd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        Fail("the file is not writable (" + Reason() + ")");
    if (fileFd_ < 0) Fail(Reason());
    if (::fstat(fileFd_, &info) != 0) Fail(Reason());
    if (!S_ISREG(info.st_mode)) Fail("it is not a regular file");
    if (info.st_ino != named.st_ino || info.st_dev != named.st_dev) Fail(kChanged, true);
    opened_ = StampOf(info);
    stamp_ = expected ? *expected : opened_;
    if (expected && !opened_.SameAs(*expected)) Fail(kChanged, true);
    if (expected) expectedDigest_ = expected->digest;
    if (opened_.WholeSeconds()) writtenDigest_.emplace();

    const auto metadata = FileMetadata::Of(fileFd_);
    if (!metadata) Fail("its permissions and extended attributes cannot be read (" + Reason() + ")");
    metadata_ = *metadata;
    way_ = ChooseWay(info);
}

// Opens the folder of the file that the path names, where the links at its end lead, and finds
// the file's name in it, without opening the file. From here on the stream reaches the folder
// through that descriptor alone, so that no folder put in its place meanwhile is written.
void TextOutputStream::Locate(struct stat& named, bool expecting) {
    // A file that was read and is gone now was changed on disk like any other.
    const auto notFound = [&] {
        const bool gone = expecting && errno == ENOENT;
        Fail(gone ? kChanged : Reason(), gone);
    };
    std::string path = path_;
    folder_ = shown_.substr(0, shown_.rfind('/') + 1);
    for (int links = 0;; ++links) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        name_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
        const int opened = ::openat(folderFd_ >= 0 ? folderFd_ : AT_FDCWD, folder.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        if (folderFd_ >= 0) ::close(folderFd_);
        folderFd_ = opened;
        errno = error;
        if (folderFd_ < 0) notFound();
        if (name_.empty() || name_ == "." || name_ == "..") Fail("it is not a regular file");
        if (::fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) notFound();
        if (!S_ISLNK(named.st_mode)) return;
        char target[PATH_MAX];
        const ssize_t size = ::readlinkat(folderFd_, name_.c_str(), target, sizeof target);
        if (links == 40) errno = ELOOP;
        if (size < 0 || links == 40) Fail(Reason());
        path.assign(target, static_cast<size_t>(size));
        const std::string leadsTo = path.substr(0, path.rfind('/') + 1);
        folder_ = path.front() == '/' ? leadsTo : folder_ + leadsTo;
    }
}

// A new file beside the old one takes its place only where it can be all that the old one is.
// That is asked of the system on an empty file without a name, which goes as it is closed.
TextOutputStream::Way TextOutputStream::ChooseWay(const struct stat& opened) {
    if (opened.st_nlink == 1 && !IsMountPoint(fileFd_, opened, folderFd_) && metadata_.MayGivePrivileges()) {
        probe_ = MakeBeside("no text");
        const bool mayBeAll = metadata_.GiveAllButPrivileges(probe_.fd);
        Remove(probe_);
        ::close(probe_.fd);
        probe_.fd = -1;
        if (mayBeAll) {
            newText_ = MakeBeside("its new text");
            return Way::Rename;
        }
    }
    formerText_ = MakeBeside("a copy of its former text");
    return Way::InPlace;
}

// A file in the folder without a name, which no kill or power cut can leave behind. Where the
// file system has no such files, one whose name says that it is partial, with no permissions.
TextOutputStream::Beside TextOutputStream::MakeBeside(const char* holds) {
    Beside beside{::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0), "", false, holds};
    if (beside.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        beside.partial = true;
        for (int attempt = 0; attempt < 100 && beside.fd < 0; ++attempt) {
            beside.name = NameBeside(kPartial);
            beside.fd = ::openat(folderFd_, beside.name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
            if (beside.fd < 0 && errno != EEXIST) break;
        }
    }
    if (beside.fd < 0) Fail("no file can be made beside it (" + Reason() + ")");
    return beside;
}

// The file's name, cut short where the whole would pass the folder's limit on names (never
// within a UTF-8 sequence), a dot, six letters or digits by chance, and `end`.
std::string TextOutputStream::NameBeside(const char* end) const {
    const long limit = ::fpathconf(folderFd_, _PC_NAME_MAX);
    const size_t room = (limit > 0 ? static_cast<size_t>(limit) : 255) - 7 - std::strlen(end);
    std::string name = name_;
    if (name.size() > room) {
        size_t cut = room;
        for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back) --cut;
        name.resize(cut);
    }
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char chance[6] = {};
    if (::getrandom(chance, sizeof chance, 0) != static_cast<ssize_t>(sizeof chance))
        for (unsigned char& c : chance) c = static_cast<unsigned char>(std::rand());
    name += '.';
    for (unsigned char c : chance) name += kLetters[c % (sizeof kLetters - 1)];
    return name + end;
}

// Gives a file beside the old one its name once it holds a whole text, flushed, with its
// permissions. False, with errno set, where it cannot be named.
bool TextOutputStream::Name(Beside& beside) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = NameBeside("");
        int named;
        if (beside.partial) {
            named = ::renameat2(folderFd_, beside.name.c_str(), folderFd_, name.c_str(), RENAME_NOREPLACE);
            // Where the file system cannot promise to replace nothing, the name is taken while free.
            struct stat other;
            if (named != 0 && errno == EINVAL) {
                if (::fstatat(folderFd_, name.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
                else if (errno == ENOENT) named = ::renameat(folderFd_, beside.name.c_str(), folderFd_, name.c_str());
            }
        } else {
            named = ::linkat(beside.fd, "", folderFd_, name.c_str(), AT_EMPTY_PATH);
            // Some kernels let only the privileged name a file by its descriptor alone.
            if (named != 0 && errno != EEXIST) {
                const std::string self = "/proc/self/fd/" + std::to_string(beside.fd);
                named = ::linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW);
            }
        }
        if (named == 0) {
            beside.name = std::move(name);
            beside.partial = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

std::string TextOutputStream::ShownBeside(const Beside& beside) const { return Shown(folder_ + beside.name); }

// The copy beside the file is complete and on disk, readable by those who may read the file,
// before the file's first byte changes; the bytes copied are those that were read. A file that
// another program changed is left with no copy beside it.
void TextOutputStream::BeginInPlace() {
    const auto cannotCopy = [this] { Fail("its text could not be copied beside it (" + Reason() + ")"); };
    std::optional<Digest> digest;
    if (expectedDigest_) digest.emplace();
    if (!CopyInto(fileFd_, formerText_.fd, digest ? &*digest : nullptr) || ::fsync(formerText_.fd) != 0 ||
        !metadata_.GiveReadersTo(formerText_.fd))
        cannotCopy();
    CheckStamp();
    if (digest) CheckDigest(*digest);
    if (!Name(formerText_) || ::fsync(folderFd_) != 0) cannotCopy();
    CheckStamp();
    phase_ = Phase::Overwriting;
}

// The rewrite changes only the bytes that differ from the former text: on an edit that keeps
// the margin words' length, only the words. So a put-back has no more to undo than that.
void TextOutputStream::WriteInPlace(std::string_view bytes) {
    char former[kPieceSize];
    for (off_t at = written_; !bytes.empty();) {
        const std::string_view piece = bytes.substr(0, kPieceSize);
        const ssize_t got = ReadAt(formerText_.fd, former, piece.size(), at);
        if (got < 0) Fail(Reason());
        const std::string_view was(former, static_cast<size_t>(got));
        if (piece != was) {
            const size_t first = static_cast<size_t>(std::mismatch(was.begin(), was.end(), piece.begin()).first - was.begin());
            size_t last = piece.size();
            while (last > first && last <= was.size() && piece[last - 1] == was[last - 1]) --last;
            const std::string_view change = piece.substr(first, last - first);
            Changed(at + static_cast<off_t>(first), at + static_cast<off_t>(last),
                    WriteAt(fileFd_, change, at + static_cast<off_t>(first)));
        }
        at += static_cast<off_t>(piece.size());
        bytes.remove_prefix(piece.size());
    }
}

// Notes that the bytes [from, to) of the file may have changed, by a call that `made` says
// succeeded. Right after the first change, the file shows what the change took of its privileges.
void TextOutputStream::Changed(off_t from, off_t to, bool made) {
    const int error = errno;
    const bool first = changedFrom_ < 0;
    changedFrom_ = first ? from : std::min(changedFrom_, from);
    changedTo_ = std::max(changedTo_, to);
    if (first) taken_ = metadata_.TakenFrom(fileFd_);
    if (!made) Fail(Reason(error));
}

void TextOutputStream::FinishInPlace() {
    if (written_ < opened_.size) Changed(written_, opened_.size, ::ftruncate(fileFd_, written_) == 0);
    struct stat written, named;
    if (::fstat(fileFd_, &written) != 0) Fail(Reason());
    if (::fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != written.st_ino ||
        named.st_dev != written.st_dev)
        Fail(kReplaced, true, true);
    const FileMetadata::Privileges privileges = metadata_.GiveBack(fileFd_, taken_);
    if (privileges == FileMetadata::Privileges::OthersActed) Tell(kOthersActed);
    if (privileges == FileMetadata::Privileges::NotGiven) Tell(kPrivilegesNotGiven);
    // The stamp is taken before the flush: a save by another program during it must show as one.
    if (::fstat(fileFd_, &written) != 0) Fail(Reason());
    const FileStamp stamp = StampOf(written);
    if (::fsync(fileFd_) != 0) Fail(Reason());
    stamp_ = stamp;
    phase_ = Phase::Closed;
    if (const auto reason = Remove(formerText_))
        Tell("the copy of its former text, " + ShownBeside(formerText_) + ", could not be removed (" + *reason + ")");
}

// The new file's bytes are on disk before it gets its permissions, and it gets a name only then;
// it gets its privileges once it is the document, so that no file left beside carries them.
void TextOutputStream::FinishByRename() {
    if (::fsync(newText_.fd) != 0) Fail(Reason());
    if (!metadata_.GiveAllButPrivileges(newText_.fd))
        Fail("its permissions could not be given to its new text (" + Reason() + ")");
    const FileMetadata::Taken taken = metadata_.TakenFrom(newText_.fd);
    CheckStamp();
    if (expectedDigest_) {
        Digest digest;
        if (!DigestAll(fileFd_, digest)) Fail(Reason());
        CheckDigest(digest);
    }
    if (!Name(newText_) || ::renameat(folderFd_, newText_.name.c_str(), folderFd_, name_.c_str()) != 0)
        Fail("its new text could not take its place (" + Reason() + ")");
    newText_.name.clear();
    phase_ = Phase::Closed;
    if (metadata_.GiveBack(newText_.fd, taken) != FileMetadata::Privileges::Kept) Tell(kPrivilegesNotGiven);
    struct stat written;
    if (::fstat(newText_.fd, &written) == 0) stamp_ = StampOf(written);
    if (::fsync(folderFd_) != 0) Tell("the system could not say that it is on disk (" + Reason() + ")");
}

void TextOutputStream::Tell(const std::string& what) {
    notice_ += notice_.empty() ? "The new text was written to " + Shown(shown_) + ", but " + what : "; and " + what;
}

void TextOutputStream::CheckStamp() {
    struct stat now;
    if (::fstatat(folderFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || StampOf(now) != opened_)
        Fail(kChanged, true);
}

void TextOutputStream::CheckDigest(const Digest& digest) {
    if (digest.Value() != expectedDigest_) Fail(kChanged, true);
}

void TextOutputStream::Write(std::string_view bytes) {
    if (failure_) failure_->Raise();
    if (phase_ == Phase::Closed) throw IOException("Cannot write " + Shown(shown_) + ": the stream is closed");
    if (way_ == Way::InPlace) {
        if (phase_ == Phase::Open) BeginInPlace();
        WriteInPlace(bytes);
    } else if (!WriteAt(newText_.fd, bytes, written_)) {
        Fail(Reason());
    }
    written_ += static_cast<int64_t>(bytes.size());
    if (writtenDigest_) writtenDigest_->Add(bytes);
}

FileStamp TextOutputStream::Close() {
    if (failure_) failure_->Raise();
    if (phase_ == Phase::Closed) return stamp_;
    if (way_ == Way::Rename) {
        FinishByRename();
    } else {
        if (phase_ == Phase::Open) BeginInPlace();
        FinishInPlace();
    }
    if (stamp_.WholeSeconds() && writtenDigest_) stamp_.digest = writtenDigest_->Value();
    CloseFiles();
    return stamp_;
}

// Nullopt once the file has no name; else the system's reason, and it keeps its name.
std::optional<std::string> TextOutputStream::Remove(Beside& beside) {
    if (!beside.name.empty() && ::unlinkat(folderFd_, beside.name.c_str(), 0) != 0) return Reason();
    beside.name.clear();
    return std::nullopt;
}

// Puts the former text back over the bytes that the rewrite may have changed, writing only those
// that differ from it, then the former length: bytes that the rewrite never reached are never
// written again, which on a copy-on-write disk would take room that a full one may not have.
// Where any of it fails, the file may hold its former text all the same: it is compared with the
// copy. Allocates nothing. False, with errno set, where the file does not hold its former text.
bool TextOutputStream::PutBack() {
    char former[kPieceSize], now[kPieceSize];
    bool back = true;
    const off_t end = std::min<off_t>(changedTo_, opened_.size);
    for (off_t at = changedFrom_; back && at < end; at += static_cast<off_t>(kPieceSize)) {
        const size_t size = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kPieceSize), end - at));
        const ssize_t got = ReadAt(formerText_.fd, former, size, at);
        if (got >= 0 && static_cast<size_t>(got) != size) errno = EIO;
        back = static_cast<size_t>(got) == size &&
               ((ReadAt(fileFd_, now, size, at) == got && std::memcmp(former, now, size) == 0) ||
                WriteAt(fileFd_, std::string_view(former, size), at));
    }
    struct stat info;
    back = back && ::fstat(fileFd_, &info) == 0 && (info.st_size == opened_.size || ::ftruncate(fileFd_, opened_.size) == 0) &&
           ::fsync(fileFd_) == 0;
    const int error = errno;
    if (back || SameBytes(fileFd_, formerText_.fd)) return true;
    errno = error;
    return false;
}

// Ends a stream that did not close: a file rewritten part way gets its former bytes back, and
// the files beside it go, unless one holds the only complete copy of them.
TextOutputStream::Discarded TextOutputStream::Discard() {
    Discarded discarded;
    if (phase_ == Phase::Overwriting && changedFrom_ >= 0) {
        if (PutBack()) {
            discarded.text = Text::PutBack;
            discarded.privileges = metadata_.GiveBack(fileFd_, taken_);
            struct stat back;
            if (::fstat(fileFd_, &back) == 0) {
                stamp_ = StampOf(back);
                stamp_.digest = expectedDigest_;
            }
        } else {
            discarded.text = Text::NotPutBack;
            discarded.error = errno;
        }
    }
    phase_ = Phase::Closed;
    for (Beside* beside : {&probe_, &newText_, &formerText_}) {
        if (beside == &formerText_ && discarded.text == Text::NotPutBack) continue;  // the only copy
        if (const auto reason = Remove(*beside))
            discarded.stranded.push_back(
                {ShownBeside(*beside), std::string(beside->partial ? "part of " : "") + beside->holds, *reason});
    }
    CloseFiles();
    return discarded;
}

void TextOutputStream::CloseFiles() {
    for (int* fd : {&probe_.fd, &newText_.fd, &formerText_.fd, &fileFd_, &folderFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// The message says what happened, then what is true of the file and of every file left beside
// it; a file changed on disk carries those last words apart, for the window's own sentence.
void TextOutputStream::Fail(const std::string& reason, bool changedOnDisk, bool whileWritten) {
    const Discarded discarded = Discard();
    std::string aftermath;
    const auto add = [&aftermath](const std::string& part) { aftermath += (aftermath.empty() ? "" : "; ") + part; };
    // A file replaced while it was written is no longer the file the stream wrote, which got its
    // former text back.
    if (discarded.text == Text::PutBack)
        add(whileWritten ? "the file written has its former text back" : "its former text was put back");
    if (discarded.text == Text::PutBack && discarded.privileges == FileMetadata::Privileges::NotGiven)
        add(kPrivilegesNotGiven);
    if (discarded.text == Text::PutBack && discarded.privileges == FileMetadata::Privileges::OthersActed)
        add(kOthersActed);
    if (discarded.text == Text::NotPutBack)
        add("its former text could not be put back (" + Reason(discarded.error) + "), and a copy of it is kept in " +
            ShownBeside(formerText_));
    for (const Stranded& left : discarded.stranded)
        add(left.name + ", which holds " + left.holds + ", could not be removed (" + left.reason + ")");
    const std::string message = "Cannot write " + Shown(shown_) + ": " + reason + (aftermath.empty() ? "" : "; ") + aftermath;
    if (changedOnDisk) {
        const ChangedOnDiskException failure(message, whileWritten, aftermath);
        failure_ = failure.Clone();
        throw failure;
    }
    const IOException failure(message);
    failure_ = failure.Clone();
    throw failure;
}
