#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

// The bytes of an open file, read and written by their place in it, in pieces, on the stack: a
// stream that puts a file's former text back while an exception unwinds must not allocate, so
// the piece reader takes its callable as it is, never wrapped in a std::function.

inline constexpr size_t kPieceSize = 64 * 1024;

// Reads up to `size` bytes at `at` into `into`, retrying where a signal broke the read off;
// fewer only at the end of the file. -1, with errno set, where reading fails.
ssize_t ReadAt(int fd, char* into, size_t size, off_t at);

// Hands every byte from `at` to the end to `take`, a piece at a time, until `take` says no.
// False, with errno set, where reading fails or `take` said no.
template <class Take>
bool ReadPieces(int fd, off_t at, Take&& take) {
    char piece[kPieceSize];
    for (;;) {
        const ssize_t got = ReadAt(fd, piece, sizeof piece, at);
        if (got < 0) return false;
        if (got == 0) return true;
        if (!take(std::string_view(piece, static_cast<size_t>(got)))) return false;
        at += got;
    }
}

// False, with errno set, where the system takes less than all of it.
bool WriteAt(int fd, std::string_view bytes, off_t at);
