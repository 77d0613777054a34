/*
 * Wraps pread and pwrite in loops that leave the file offset alone, retry a call that a signal
 * broke off, and carry on from where a short transfer stopped.
 */
#include "FileBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

ssize_t ReadAt(int fd, char* into, size_t size, off_t at) {
    size_t got = 0;
    while (got < size) {
        const ssize_t read = ::pread(fd, into + got, size - got, at + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return -1;
        if (read == 0) break;
        got += static_cast<size_t>(read);
    }
    return static_cast<ssize_t>(got);
}

bool WriteAt(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        // Each pwrite asks for at most 2^30 bytes. A call that wrote nothing would loop forever,
        // so it counts as an I/O error.
        const ssize_t written = ::pwrite(fd, bytes.data(), std::min<size_t>(bytes.size(), size_t{1} << 30), at);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
        at += written;
    }
    return true;
}
