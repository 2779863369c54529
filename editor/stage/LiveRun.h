#pragma once
// The thread side of a live stage: one run's link between the program's thread and the
// window. On the program's thread it copies what the stage shows (the objects with their
// labels filled in, the moves and popups added since the last look) into one frame the
// window takes when it is ready, and at the program's rests (a wait, an input, a key read)
// it runs the click and touch bodies the window queued, so no body ever runs in the
// middle of a statement. The window never waits on the program: it only tries the lock
// the program holds for a few copies.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stage/StageLock.h"
#include "vok.h"

// What the window is shown of a running program at one moment.
struct LiveFrame {
    // Copies of the run's objects in their order, each label filled in as plain text.
    vok::StageList objects;
    // Moves and popup actions the run added since the frame before.
    vok::MoveList moves;
    vok::PopupList popups;
    // Whether pressed objects show the brightened fill.
    bool highlight = false;
};

class LiveRun : public std::enable_shared_from_this<LiveRun> {
public:
    // `lock` is the stage's lock, held while a queued body runs; `body_error` tells the
    // window (from the program's thread) that a body ended with an error.
    LiveRun(std::shared_ptr<StageLock> lock, std::function<void(const std::string& message)> body_error);
    // A link that mirrors nothing: it calls `hint` once, the first time a run with stage
    // objects waits or reads keys, so the user learns that the stage could be live.
    static std::shared_ptr<LiveRun> hint_only(std::function<void()> hint);
    // Whether this link mirrors its run.
    bool mirrors() const { return _mirror; }

    // The callbacks of a run, with looks and rests added on the program's thread. They hold
    // this link alive: the run's environment keeps them after the run.
    vok::HostCallbacks wrap(vok::HostCallbacks host);

    // Window thread: the newest frame, if there is one and the program is not copying it
    // right now.
    std::optional<LiveFrame> take_frame();
    // Window thread: a click on `name`, or a touch of `name`, runs at the program's next rest.
    enum class BodyKind { click, touch };
    void queue_body(const std::string& name, BodyKind kind);
    // Window thread, after the run: the clicks that found no rest, in order.
    std::vector<std::string> leftover_clicks();
    // Moves and popup actions already handed to the window (they do not play again at the end).
    std::size_t moves_shown() const { return _moves_seen.load(); }
    std::size_t popups_shown() const { return _popups_seen.load(); }

    // Program thread, as the program rests before a statement (paused or slowed): a frame
    // of what it did so far. Nothing on other threads or when the run is not mirrored.
    void look_now();

    // Program thread, once `run_vok` has returned: the run's records are gone, and the
    // callbacks left in its environment are the plain ones from now on.
    void end();

    // Frames copied on the program's thread (for tests and benchmarks).
    int frames_made() const { return _frames_made.load(); }

private:
    struct QueuedBody {
        std::string name;
        BodyKind kind;
    };
    // Whether the calling thread is the program's, in its own statements (not in a body).
    bool _on_program() const;
    void _started(const vok::RunRecords& records);
    // Copies a frame for the window; a look while printing copies at most every frame.
    void _look(bool throttled);
    // Runs the queued bodies, each under the stage lock; true when one ran.
    bool _rest();
    void _run_body(const QueuedBody& queued);
    void _sleep(double seconds, const std::function<void(double)>& inner, const std::atomic<bool>* stop);

    // At a wait or key read of a run that is not mirrored: the hint, once.
    void _maybe_hint();

    bool _mirror = true;
    std::function<void()> _hint;
    bool _hinted = false;
    std::shared_ptr<StageLock> _lock;
    std::function<void(const std::string&)> _body_error;

    // Program thread only, while the run goes.
    std::optional<vok::RunRecords> _records;
    std::atomic<std::thread::id> _program{};
    bool _in_body = false;
    std::chrono::steady_clock::time_point _last_look;

    std::mutex _lock_frame;
    std::optional<LiveFrame> _frame;
    std::deque<QueuedBody> _queued;
    std::atomic<std::size_t> _moves_seen{0};
    std::atomic<std::size_t> _popups_seen{0};
    std::atomic<int> _frames_made{0};
};
