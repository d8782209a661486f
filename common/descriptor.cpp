// The descriptor that owns itself, the one way a file is opened for appending, and the standard
// descriptors kept.
#include "common/descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

Descriptor::~Descriptor() {
    const int error = errno;
    close();
    errno = error;
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        const int error = errno;
        close();
        errno = error;
        descriptor_ = other.release();
    }
    return *this;
}

Descriptor Descriptor::open_at(int folder, const std::string& path, int flags, mode_t mode) {
    int descriptor = -1;
    do {
        descriptor = ::openat(folder, path.c_str(), flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return Descriptor(descriptor);
}

Descriptor Descriptor::open(const std::string& path, int flags, mode_t mode) {
    return open_at(AT_FDCWD, path, flags, mode);
}

Descriptor Descriptor::duplicate() const { return Descriptor(::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0)); }

int Descriptor::release() { return std::exchange(descriptor_, -1); }

bool Descriptor::close() {
    if (descriptor_ < 0) return true;
    return ::close(release()) == 0;
}

Descriptor open_for_appending(const std::string& name) {
    Descriptor file = Descriptor::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, 0666);
    if (!file.is_open()) return file;
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Descriptor();
    return file;
}

void reserve_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // Open for the other direction: standard input for writing only, the outputs for reading.
        // The lowest number free is the one closed, so the file opened is that descriptor.
        Descriptor opened = Descriptor::open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
        if (opened.get() == descriptor) {
            // Standard descriptors stay open across exec.
            ::fcntl(opened.release(), F_SETFD, 0);
        } else if (opened.is_open()) {
            ::dup2(opened.get(), descriptor);
        }
    }
}
