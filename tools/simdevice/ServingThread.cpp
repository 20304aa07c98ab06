/*
 * Runs one serving function on a thread of its own, next to a nonblocking wake pipe that the
 * serving loop polls; Stop writes a byte to that pipe, joins the thread and then closes both ends.
 */
#include "tools/simdevice/ServingThread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace simdevice {

ServingThread::~ServingThread() { Stop(); }

bool ServingThread::Start(std::function<void()> serve, std::string& error) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        // Reset so that Stop, and with it the destructor, closes nothing.
        wake_[0] = wake_[1] = -1;
        return false;
    }
    thread_ = std::thread(std::move(serve));
    return true;
}

void ServingThread::Stop() {
    if (thread_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace simdevice
