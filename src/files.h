// Opening the files the engine reads and appends to (books, the start-up
// script, the warning log) so that a name that is not a regular file is
// refused instead of blocking the engine.
#pragma once

#include <cstdio>

enum file_mode_t { FILE_READ, FILE_APPEND };

// Why a file was not opened.
struct file_error_t {
    bool missing;      // no file of that name
    bool not_regular;  // a named pipe, a directory, a device or a socket
    const char* reason;
};

// Opens the file for reading (binary) or for appending, creating it then.
// The name is opened without blocking and checked to be a regular file
// before anything is read or written: a pipe with no writer would otherwise
// stall the open or the first read for good. nullptr, with `error` filled
// when given, when the file cannot be used.
FILE* open_regular_file(const char* name, file_mode_t mode, file_error_t* error);
