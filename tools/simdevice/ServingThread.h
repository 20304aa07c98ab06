#pragma once
// The thread of an adapter that serves a simulated device, and the pipe that
// tells it to stop. Its body waits on its own descriptors and on WakeFd(),
// which becomes readable when Stop is called, and returns then.

#include <functional>
#include <string>
#include <thread>

namespace simdevice {

class ServingThread {
public:
    ServingThread() = default;
    ~ServingThread();
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

    // Makes the wake pipe and runs `serve` on a new thread. False, with
    // `error` telling why, when the system gives no pipe.
    bool Start(std::function<void()> serve, std::string& error);
    // Wakes the thread, waits for it to end and closes the pipe; nothing
    // when it was not started.
    void Stop();

    // The end of the wake pipe the body watches; -1 before Start.
    int WakeFd() const { return wake_[0]; }

private:
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace simdevice
