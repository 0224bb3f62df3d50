// Opening outside files without ever blocking on one that is not a regular file.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void set_error(file_error_t* error, bool missing, bool not_regular, const char* reason) {
    if (error == nullptr) return;
    error->missing = missing;
    error->not_regular = not_regular;
    error->reason = reason;
}

}  // namespace

FILE* open_regular_file(const char* name, file_mode_t mode, file_error_t* error) {
    set_error(error, false, false, "");
    const int flags = mode == FILE_READ ? O_RDONLY : O_WRONLY | O_APPEND | O_CREAT;
    const int fd = open(name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int cause = errno;
        // A pipe that nobody reads refuses a writer (ENXIO) and a directory
        // refuses one (EISDIR): both are names of something other than a file.
        const bool not_regular = cause == ENXIO || cause == EISDIR;
        set_error(error, cause == ENOENT, not_regular,
                  not_regular ? "not a regular file" : strerror(cause));
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        set_error(error, false, true, "not a regular file");
        return nullptr;
    }
    // Reads of a regular file never wait on a writer, so the blocking mode
    // the stream functions expect can come back.
    const int status_flags = fcntl(fd, F_GETFL);
    if (status_flags != -1) fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, mode == FILE_READ ? "rb" : "a");
    if (file == nullptr) {
        const int cause = errno;
        close(fd);
        set_error(error, false, false, strerror(cause));
    }
    return file;
}
