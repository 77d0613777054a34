/*
 * Reads a file's owner, group, mode and extended attributes through its descriptor and gives them
 * to other descriptors, with or without its privileges, the set-ID bits and security.capability.
 * Of takes the snapshot, and MayGivePrivileges checks this process's group and capabilities
 * against it. GiveAllButPrivileges dresses a new file, and TakenFrom records what a write
 * stripped, which GiveBack restores only while the owner, group and other mode bits still match
 * that record. GiveReadersTo limits a copy's readers, falling back to a private copy.
 */
#include "FileMetadata.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
const char* const kAccessControlList = "system.posix_acl_access";
const char* const kCapability = "security.capability";
constexpr mode_t kSetId = S_ISUID | S_ISGID;

// The names of a file's extended attributes; none where the file system keeps none.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    // Any other failure of the size query is an error, as is a failure of the second call, for
    // example ERANGE where the list grew between the two calls.
    if (size < 0) return errno == ENOTSUP ? std::optional(std::vector<std::string>()) : std::nullopt;
    std::string list(static_cast<size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got < 0) return std::nullopt;
    std::vector<std::string> names;
    // The list is a run of NUL-terminated names, so the next name starts one byte past the last:
    // for "a\0bc\0", at goes 0, then 2, then 5.
    for (size_t at = 0; at < static_cast<size_t>(got); at += names.back().size() + 1)
        names.emplace_back(list.c_str() + at);
    return names;
}

bool SetAttribute(int fd, const char* name, const std::string& value) {
    return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0;
}

bool RemoveAttribute(int fd, const char* name) {
    // A missing attribute, or a file system without attributes, counts as removed.
    return ::fremovexattr(fd, name) == 0 || errno == ENODATA || errno == ENOTSUP;
}

bool HasAttribute(int fd, const char* name) { return ::fgetxattr(fd, name, nullptr, 0) >= 0; }

// Of this process's effective capabilities.
bool Capable(int capability) {
    // Version 3 fills two 32-bit words of capability sets: capability 33 is bit 1 of data[1].
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool InGroup(gid_t group) {
    if (::getegid() == group) return true;
    // getgroups(0, nullptr) gives the number of supplementary groups, and its failure (-1) becomes
    // an empty vector.
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

mode_t ModeOf(int fd) {
    struct stat info {};
    // Only the low twelve bits (permissions, set-ID, sticky); on failure, every bit set.
    return ::fstat(fd, &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}
}  // namespace

std::optional<FileMetadata> FileMetadata::Of(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return std::nullopt;
    FileMetadata metadata{info.st_uid, info.st_gid, info.st_mode & 07777, {}};
    const auto names = AttributeNames(fd);
    if (!names) return std::nullopt;
    for (const std::string& name : *names) {
        // Each value is sized, then read, then trimmed to what the second read returned.
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0) return std::nullopt;
        value.resize(static_cast<size_t>(got));
        metadata.attributes.emplace_back(name, std::move(value));
    }
    return metadata;
}

// Linear search by exact name; null where absent.
const std::string* FileMetadata::Attribute(const char* name) const {
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [name](const auto& attribute) { return attribute.first == name; });
    return found == attributes.end() ? nullptr : &found->second;
}

bool FileMetadata::MayGivePrivileges() const {
    // Only the set-group-ID bit is checked against membership; the set-user-ID bit is not checked
    // here.
    if ((mode & S_ISGID) && !InGroup(group) && !Capable(CAP_FSETID)) return false;
    return !Attribute(kCapability) || Capable(CAP_SETFCAP);
}

// The owner comes after the attributes, which only the owner may set, and before the mode: a
// change of owner clears the set-ID bits, even for a privileged process.
bool FileMetadata::GiveAllButPrivileges(int fd) const {
    // Attributes the new file got at birth that this file lacks are removed first, so the result
    // matches exactly.
    const auto inherited = AttributeNames(fd);
    if (!inherited) return false;
    for (const std::string& name : *inherited)
        if (!Attribute(name.c_str()) && ::fremovexattr(fd, name.c_str()) != 0) return false;
    for (const auto& [name, value] : attributes)
        if (name != kCapability && !SetAttribute(fd, name.c_str(), value)) return false;
    struct stat made;
    // The fstat check makes a call that succeeded but left a different owner, group or mode count
    // as a failure.
    return ::fchown(fd, owner, group) == 0 && ::fchmod(fd, mode & ~kSetId) == 0 && ::fstat(fd, &made) == 0 &&
           made.st_uid == owner && made.st_gid == group && (made.st_mode & 07777) == (mode & ~kSetId);
}

FileMetadata::Taken FileMetadata::TakenFrom(int fd) const {
    struct stat now;
    const std::string* capability = Attribute(kCapability);
    // Where the file cannot be looked at, everything counts as taken, and nothing will match.
    if (::fstat(fd, &now) != 0) return {mode & kSetId, capability != nullptr, uid_t(-1), gid_t(-1), mode_t(-1)};
    // For a mode of 06755 where fd now has 0755, setId is 06000 and rest is 0755.
    return {mode & kSetId & ~now.st_mode, capability && !HasAttribute(fd, kCapability), now.st_uid, now.st_gid,
            now.st_mode & 07777 & ~kSetId};
}

// Allocates nothing: it may run while a stream puts a file's former text back.
FileMetadata::Privileges FileMetadata::GiveBack(int fd, const Taken& taken) const {
    if (!taken.Any()) return Privileges::Kept;
    struct stat now;
    if (::fstat(fd, &now) != 0) return Privileges::NotGiven;
    // Anything else changed since TakenFrom means another program acted, and nothing is given.
    if (now.st_uid != taken.owner || now.st_gid != taken.group || (now.st_mode & 07777 & ~kSetId) != taken.rest)
        return Privileges::OthersActed;
    const std::string* capability = Attribute(kCapability);
    // The mode is still attempted when the capability fails, because given is tested last in the
    // next line.
    bool given = !taken.capability || (capability && SetAttribute(fd, kCapability, *capability));
    // For a mode now 0755 and a setId of 04000, wanted is 04755.
    const mode_t wanted = (now.st_mode & 07777) | taken.setId;
    given = (!taken.setId || ::fchmod(fd, wanted) == 0) && given;
    // The system may clear the set-group-ID bit without a word.
    return given && (ModeOf(fd) & taken.setId) == taken.setId ? Privileges::Kept : Privileges::NotGiven;
}

bool FileMetadata::GiveReadersTo(int fd) const {
    const std::string* list = Attribute(kAccessControlList);
    // The access control list goes first, then the owner, then the mode: 04640 becomes 0640, and
    // 0240 becomes 0640.
    if ((list ? SetAttribute(fd, kAccessControlList, *list) : RemoveAttribute(fd, kAccessControlList)) &&
        ::fchown(fd, owner, group) == 0 && ::fchmod(fd, (mode & 0777) | S_IRUSR) == 0)
        return true;
    // A privileged writer may have given the copy away already: it takes it back first.
    return ::fchown(fd, ::geteuid(), ::getegid()) == 0 && ::fchmod(fd, 0600) == 0 &&
           RemoveAttribute(fd, kAccessControlList);
}
