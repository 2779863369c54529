// Any text through `run_vok`, with host services that answer at once, and then a click
// and a touch on the first few stage objects it declared, as the mobile host sends them. Every service is
// used (print, input, keys, music, sleep, interrupt), and now and then one fails, as a
// host's service may. Each input's work is bounded: the run is interrupted after a number
// of service calls or after a short time, so that a long loop is an ordinary stop rather
// than a hang.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int SERVICE_CALL_BUDGET = 2000;
constexpr auto TIME_BUDGET = std::chrono::milliseconds(250);
// Every this many service calls the service fails instead of answering.
constexpr int FAIL_EVERY = 7;
// Stage objects whose click and touch bodies are run after the program.
constexpr size_t EVENT_OBJECTS = 4;

// Raises one interrupt flag when its deadline passes, for one run at a time.
class Watchdog {
public:
    Watchdog() : _thread([this] { _watch(); }) { _thread.detach(); }

    void arm(std::shared_ptr<std::atomic<bool>> flag, std::chrono::steady_clock::duration budget) {
        std::lock_guard lock(_mutex);
        _flag = std::move(flag);
        _deadline = std::chrono::steady_clock::now() + budget;
        _changed.notify_one();
    }

    void disarm() {
        std::lock_guard lock(_mutex);
        _flag.reset();
        _deadline.reset();
    }

private:
    void _watch() {
        std::unique_lock lock(_mutex);
        for (;;) {
            if (!_deadline) {
                _changed.wait(lock);
            } else if (_changed.wait_until(lock, *_deadline) == std::cv_status::timeout && _flag) {
                _flag->store(true);
                _flag.reset();
                _deadline.reset();
            }
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::shared_ptr<std::atomic<bool>> _flag;
    std::optional<std::chrono::steady_clock::time_point> _deadline;
    std::thread _thread;
};

// The host's side of one run: counts service calls, interrupts past the budget, and
// makes every FAIL_EVERY-th call fail.
struct Host {
    std::shared_ptr<std::atomic<bool>> interrupt = std::make_shared<std::atomic<bool>>(false);
    int calls = 0;

    void serve() {
        if (++calls >= SERVICE_CALL_BUDGET) {
            interrupt->store(true);
        }
        if (calls % FAIL_EVERY == 0) {
            throw std::runtime_error("host service failed");
        }
    }

    vok::HostCallbacks callbacks() {
        vok::HostCallbacks host;
        host.print = [this](const std::string&, std::optional<int> color) {
            if (color && (*color < 30 || *color > 37)) {
                std::fprintf(stderr, "an output colour outside 30..37: %d\n", *color);
                std::abort();
            }
            serve();
        };
        host.input = [this](const std::string& prompt) {
            serve();
            static const char* const answers[] = {"42", "", "abc", "-3.5", "是"};
            return calls % 2 == 0 ? std::string(answers[calls % 5]) : prompt;
        };
        host.key_start = [this] { serve(); };
        host.key_read = [this] {
            serve();
            return std::string(calls % 3 == 0 ? "" : "aw");
        };
        host.key_stop = [this] { serve(); };
        host.music = [this](const std::string&, const vok::MusicData&) { serve(); };
        host.sleep = [this](double) { serve(); };
        host.interrupt = interrupt;
        return host;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: its thread waits on it until the process ends.
    static Watchdog& watchdog = *new Watchdog;
    const std::string_view source(reinterpret_cast<const char*>(data), size);

    Host host;
    watchdog.arm(host.interrupt, TIME_BUDGET);
    vok::RunResult result = vok::run_vok(source, host.callbacks());
    // Several diagnostics come only from a program that did not parse, and then nothing ran.
    if (result.errors.size() > 1 && !result.output.empty()) {
        std::fprintf(stderr, "a run with output ended with several errors\n");
        std::abort();
    }

    // Event bodies may declare further objects: take the names first.
    std::vector<std::string> names;
    for (const auto& record : *result.stage) {
        if (record && names.size() < EVENT_OBJECTS) {
            names.push_back(record->name);
        }
    }
    for (const std::string& name : names) {
        (void)vok::run_button_event(name, "click", *result.stage, *result.env);
        (void)vok::run_button_event(name, "touch", *result.stage, *result.env);
    }
    (void)vok::get_touch_names(*result.stage);
    watchdog.disarm();
    return 0;
}
