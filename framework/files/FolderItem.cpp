#include "FolderItem.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "runtime/Desktop.h"
#include "ui/Picture.h"

namespace {
bool StatOf(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

// The names that the system walks by a path: all but empty ones and ".".
std::vector<std::string_view> NamesOf(std::string_view path) {
    std::vector<std::string_view> names;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (!name.empty() && name != ".") names.push_back(name);
        at = end + 1;
    }
    return names;
}

// A name in a folder, where "" is the current folder and "/" the root.
std::string In(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
}

// The folder above one that is written without links, as the current folder's path is: there
// the letters tell where ".." leads.
std::string Above(const std::string& folder) {
    if (folder == "/") return folder;
    if (folder.empty() || folder == ".." || folder.ends_with("/..")) return In(folder, "..");
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : slash == 0 ? "/" : folder.substr(0, slash);
}

// The folder that the system reaches by a path that ends in "..", written without links, "." or
// "..", but for the ".." by which a relative path leaves the current folder; "" is the current
// folder. The system is asked one name at a time, from the current folder where the path is
// relative, so that a current folder whose own path is too long for the system is no obstacle.
// Nothing where the system finds no folder on the way.
std::optional<std::string> FolderReachedBy(std::string_view path) {
    constexpr int kMostLinks = 40;  // as many as the system follows in one path
    std::string reached = path.starts_with('/') ? "/" : "";
    std::vector<std::string> names;  // still to walk, the next one last
    const auto walk = [&names](std::string_view more) {
        const std::vector<std::string_view> parts = NamesOf(more);
        names.insert(names.end(), parts.rbegin(), parts.rend());
    };
    walk(path);
    for (int links = 0; !names.empty();) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name == "..") {
            reached = Above(reached);
            continue;
        }
        const std::string next = In(reached, name);
        struct stat info;
        if (::lstat(next.c_str(), &info) != 0) return std::nullopt;
        if (S_ISDIR(info.st_mode)) {
            reached = next;
            continue;
        }
        if (!S_ISLNK(info.st_mode) || ++links > kMostLinks) return std::nullopt;
        std::error_code failure;
        const std::string target = std::filesystem::read_symlink(next, failure).native();
        if (failure) return std::nullopt;
        if (target.starts_with('/')) reached = "/";
        walk(target);
    }
    return reached;
}
}  // namespace

// A ".." leaves the folder that the system reached, which is not the one its letters name where
// a link led there. So the part of the path up to its last ".." is resolved by the system, and
// the rest is kept as given: a link at its end stays a link, and a file that is not there yet
// still has a path. Where that part resolves to nothing, nothing is there, and it is kept too.
// A relative path stays relative for the system, which opens it from the current folder.
Ref<FolderItem> FolderItem::FromShellPath(const String& path) {
    if (path.IsEmpty() || path.View().find('\0') != std::string_view::npos) return nullptr;
    const std::string_view given = path.View();
    const std::vector<std::string_view> names = NamesOf(given);
    std::string system = given.starts_with('/') ? "/" : "";
    size_t up = 0;  // the length of the part that ends with the last ".."
    for (const std::string_view name : names) {
        system = In(system, name);
        if (name == "..") up = system.size();
    }
    if (const auto folder = up > 0 ? FolderReachedBy(std::string_view(system).substr(0, up)) : std::nullopt)
        system = up == system.size() ? *folder : In(*folder, std::string_view(system).substr(up + 1));

    // The current folder's path has no link, so the ".." at the start of a relative path lead to
    // the folders above it by their letters.
    std::string shell = system;
    if (!system.starts_with('/')) {
        shell = std::filesystem::current_path().native();
        bool leaving = true;
        for (const std::string_view name : NamesOf(system)) {
            leaving = leaving && name == "..";
            shell = leaving ? Above(shell) : In(shell, name);
        }
    }
    // A separator after the last name asks the system for a folder there, and it refuses a file
    // by such a path: the separator stays in the path the system is given.
    if ((given.ends_with('/') || given.ends_with("/.")) && !names.empty() && names.back() != "..") system += "/";
    return Ref<FolderItem>(new FolderItem(std::move(shell), std::move(system)));
}

bool FolderItem::Directory() const {
    struct stat info;
    return StatOf(system_, info) && S_ISDIR(info.st_mode);
}

bool FolderItem::Exists() const {
    struct stat info;
    return StatOf(system_, info);
}

bool FolderItem::IsRegularFile() const {
    struct stat info;
    return ::lstat(system_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

String FolderItem::ShellPath() const { return String(path_); }

String FolderItem::SystemPath() const { return String(system_); }

String FolderItem::DisplayName() const {
    if (path_ == "/") return String(path_);
    return String(path_.substr(path_.rfind('/') + 1));
}

Ref<FolderItem> FolderItem::Parent() const {
    if (path_ == "/") return nullptr;
    const size_t slash = path_.rfind('/');
    // The separator after the last name asked for a folder, which the parent is.
    std::string system = system_ == "." ? "" : system_;
    if (system.size() > 1 && system.back() == '/') system.pop_back();
    return Ref<FolderItem>(new FolderItem(slash == 0 ? "/" : path_.substr(0, slash), Above(system)));
}

Ref<FolderItem> FolderItem::Child(const String& name) const {
    return FromShellPath(String(system_ + "/" + name.Bytes()));
}

FileStamp FolderItem::Stamp() const {
    struct stat info;
    if (!StatOf(system_, info)) return {};
    return StampOf(info);
}

void FolderItem::Launch(bool /*activate*/) const { CurrentDesktop().Launch(String(path_)); }

Ref<Picture> FolderItem::OpenAsPicture() const {
    QImage image;
    if (!image.load(QFile::decodeName(QByteArray::fromStdString(system_)))) return nullptr;
    return std::make_shared<Picture>(std::move(image));
}
