#pragma once

#include "FileStamp.h"
#include "runtime/Object.h"
#include "runtime/String.h"

class Picture;

// A handle on a file or folder by its path; nothing needs to exist there. The path is kept as
// the bytes the system uses, so names that are not valid UTF-8 survive.
class FolderItem : public Object {
public:
    // The item for a path in the form ShellPath gives; a relative path is taken from the
    // current folder, and the system is given it relative. It names the file that the system
    // opens by the path: "." and repeated separators go, and a ".." goes only where the system
    // has told where it leads. Nil for the empty path and for a path that holds a NUL byte.
    static Ref<FolderItem> FromShellPath(const String& path);

    bool Directory() const;          // a folder (a link is followed)
    bool Exists() const;             // a link is followed
    bool IsRegularFile() const;      // a plain file itself: a link, even to one, is not
    String ShellPath() const;        // absolute, no trailing separator; what messages show
    // The path by which the system opens it, which is what the streams open. For a path given
    // absolute, ShellPath. For one given relative, a path from the current folder, however long
    // the current folder's own path: the names given, where a ".." was resolved from the
    // current folder (it may start with "..", and is absolute where a link led to an absolute
    // path), "." for the current folder itself; it names what ShellPath names while the
    // current folder stays. Either way a separator after the last name (not "..") stays, for
    // the system to refuse a file by it. Parent and Child are relative where the item is.
    String SystemPath() const;
    String DisplayName() const;      // the name as the user sees it
    Ref<FolderItem> Parent() const;  // nil for the root
    Ref<FolderItem> Child(const String& name) const;  // an item whether or not it exists
    FileStamp Stamp() const;         // of the file a link leads to

    void Launch(bool activate) const;  // opens it with its default application; reports nothing
    Ref<Picture> OpenAsPicture() const;  // nil when the file gives no picture

private:
    // A system path of "" is the current folder.
    FolderItem(std::string path, std::string system)
        : path_(std::move(path)), system_(system.empty() ? "." : std::move(system)) {}
    std::string path_;
    std::string system_;
};
