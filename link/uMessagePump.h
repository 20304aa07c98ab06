#pragma once
// Message pump. Waits of the link and the engine run one pass of it, so the
// user interface stays alive inside long operations. The operator program
// installs its event loop's processing here; the default does nothing.

#include <functional>

namespace msgpump {

using TMessagePump = std::function<void()>;

// Installs the pump (an empty function restores the default no-op).
void SetMessagePump(TMessagePump Pump);
// One pass of the installed pump.
void ProcessMessages();

// Installs a pump for the lifetime of a scope.
class ScopedMessagePump {
public:
    explicit ScopedMessagePump(TMessagePump Pump);
    ~ScopedMessagePump();
    ScopedMessagePump(const ScopedMessagePump&) = delete;
    ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;

private:
    TMessagePump FPrevious;
};

}  // namespace msgpump
