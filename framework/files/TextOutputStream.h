#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileMetadata.h"
#include "FileStamp.h"
#include "FolderItem.h"

class RuntimeException;

// Writes a file's new text so that it stays the same file: its owner, group, mode, extended
// attributes (access control list included) and hard links survive, and a symbolic link keeps
// leading to it (the file it leads to gets the text). Its set-ID bits and file capability survive
// where the system lets this user give them back; where it does not, the stream says so.
// Names are the bytes of the path, so a name that is not UTF-8 is no obstacle.
//
// The stream opens the file's folder once and reaches it only through that descriptor. How it
// writes is decided once, as it opens: by a rename, where a new file can be all that the old one
// is; else in place, after a complete copy of the former text is on disk beside it, which is put
// back on failure. A file beside the old one gets its name only once it holds a whole text,
// flushed to disk, with its permissions (where the file system has no anonymous files, it is
// named as partial until then). A stream that is not closed puts the former text back. How it
// keeps these promises, and what remains, is told in docs/writing.md.
class TextOutputStream : public Object {
public:
    // Raises NilObjectException for a nil item, IOException naming the file and the system's
    // reason when it cannot be written: it must exist, be a regular file the user may write,
    // and lie in a folder where a file can be made beside it. With a stamp given, a file that no
    // longer matches it is left as it is: ChangedOnDiskException. It is checked as the stream
    // opens and again right before the new text replaces the old: first the stamp, then, where
    // the stamp carries a digest, the bytes.
    static Ref<TextOutputStream> Create(const Ref<FolderItem>& item, const std::optional<FileStamp>& expected = {});
    ~TextOutputStream() override;
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    // Each raises IOException naming the file and the system's reason (ChangedOnDiskException
    // where another program changed or replaced the file), and the stream is closed: the message
    // says whether the file holds its former text, and names every file left beside it with what
    // it holds; every later call raises the same exception again.
    void Write(std::string_view bytes);  // exactly these bytes, nothing added
    // The new text replaces the old, and gives back its Stamp. Where it did but something beside
    // it could not be done, Notice says what. A second Close gives the stamp again.
    FileStamp Close();

    // The stamp of the file as this stream left it, for the next stream on it to expect. After
    // Close, the new text's: taken in place right after the last change, before the flush to
    // disk, and by a rename right after the rename, so that a save by another program after it
    // shows. After a failure that put the former text back, the file's as put back. Otherwise
    // the stamp given to Create, or without one the file's as the stream opened it.
    const FileStamp& Stamp() const { return stamp_; }
    // What the user must be told of a file whose new text was written, where something beside it
    // was not done: a copy that could not be removed, privileges not given back. Else empty.
    const std::string& Notice() const { return notice_; }

private:
    enum class Way { Rename, InPlace };
    // Open: the file holds its former text. Overwriting: its bytes may be changing, and the
    // complete copy of its former bytes is on disk beside it. Closed: after Close or a failure.
    enum class Phase { Open, Overwriting, Closed };
    // A file the stream made beside the one it writes. It has no name until it holds a whole text
    // (where the file system has no anonymous files, a name that says it is partial), and none
    // again once removed or renamed over the file.
    struct Beside {
        int fd = -1;
        std::string name;
        bool partial = false;
        const char* holds = "";  // once whole, in the words of a message
    };
    // What a stream that ends without closing did with the file's text, and with the files
    // beside it that could not be removed.
    enum class Text { Untouched, PutBack, NotPutBack };
    struct Stranded {
        std::string name;
        std::string holds;
        std::string reason;
    };
    struct Discarded {
        Text text = Text::Untouched;
        int error = 0;  // why the text could not be put back
        FileMetadata::Privileges privileges = FileMetadata::Privileges::Kept;  // after it was
        std::vector<Stranded> stranded;
    };

    TextOutputStream(std::string shown, std::string path) : shown_(std::move(shown)), path_(std::move(path)) {}
    void Open(const std::optional<FileStamp>& expected);
    void Locate(struct stat& named, bool expecting);
    Way ChooseWay(const struct stat& opened);
    Beside MakeBeside(const char* holds);
    std::string NameBeside(const char* end) const;
    bool Name(Beside& beside);
    std::string ShownBeside(const Beside& beside) const;
    void BeginInPlace();
    void WriteInPlace(std::string_view bytes);
    void Changed(off_t from, off_t to, bool made);
    void FinishInPlace();
    void FinishByRename();
    void CheckStamp();
    void CheckDigest(const Digest& digest);
    void Tell(const std::string& what);  // adds to the notice
    std::optional<std::string> Remove(Beside& beside);
    bool PutBack();
    Discarded Discard();
    void CloseFiles();
    [[noreturn]] void Fail(const std::string& reason, bool changedOnDisk = false, bool whileWritten = false);

    std::string shown_;    // the path as the user gave it, absolute
    std::string path_;     // the path by which the system opens it
    int folderFd_ = -1;    // the folder of the file written, where a link leads
    std::string folder_;   // that folder as the user sees it, with a trailing separator
    std::string name_;     // the file's name in it
    int fileFd_ = -1;
    Way way_ = Way::InPlace;
    Phase phase_ = Phase::Open;
    FileMetadata metadata_;  // the file's, as it was opened
    FileStamp opened_;
    Beside probe_;       // while the way is chosen
    Beside newText_;     // by a rename: the file that takes the old one's place
    Beside formerText_;  // in place: the copy of the file's former bytes
    std::optional<uint64_t> expectedDigest_;  // of the bytes that were read
    std::optional<Digest> writtenDigest_;     // of those written, where the file keeps whole seconds
    int64_t written_ = 0;
    // In place: the bytes of the file that the rewrite may have changed, [from, to), and what its
    // first change took of the file's privileges.
    off_t changedFrom_ = -1, changedTo_ = -1;
    FileMetadata::Taken taken_;
    FileStamp stamp_;
    std::string notice_;
    std::shared_ptr<RuntimeException> failure_;  // once it failed, raised again by every later call
};
