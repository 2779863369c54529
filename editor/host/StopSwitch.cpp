#include "host/StopSwitch.h"

#include <chrono>
#include <cmath>

void StopSwitch::stop() {
    {
        // Set under the lock, so a sleeper between its check and its wait cannot miss it.
        std::lock_guard guard(_lock);
        _flag->store(true);
    }
    _woken.notify_all();
}

void StopSwitch::sleep(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        return;
    }
    std::unique_lock guard(_lock);
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    _woken.wait_for(guard, limit, [this] { return _flag->load(); });
}
