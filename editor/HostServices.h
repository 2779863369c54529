#pragma once
// What a running program asks of the editor: live printing, a line of input, the keys
// typed on the stage and music. The interpreter calls these on the thread that runs the
// program; anything that touches a widget is posted to the window thread.
//
// The services outlive the window on purpose: the environment of the last run keeps
// their callbacks, and a worker may still be running when the window is gone. Once
// detached they post nothing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "StopSwitch.h"
#include "MusicService.h"
#include "model.h"

class RunController;

// A one-slot queue: the window thread puts the answer, the program's thread takes it.
class AnswerSlot {
public:
    void put(std::string answer);
    // The answer, or empty text when none arrives within the limit.
    std::string take(std::chrono::seconds limit);

private:
    std::mutex _lock;
    std::condition_variable _arrived;
    std::optional<std::string> _answer;
};

class HostServices : public std::enable_shared_from_this<HostServices> {
public:
    explicit HostServices(RunController* window_side);

    // Cuts the link to the window side; called when it goes away.
    void detach();

    using Task = std::function<void(RunController&)>;

    // Posts a task to the window thread; tasks run there in the order posted. False when
    // the window side is gone.
    bool post(Task task);

    // The callbacks handed to every run and kept in its environment.
    vok::HostCallbacks callbacks();

    void _live_output(const std::string& text, std::optional<int> color);
    std::string _ask_input(const std::string& prompt);
    void _start_key_listen();
    void _stop_key_listen();
    std::string _read_key_buf();
    void _play_music(const std::string& action, const vok::MusicData& data);

    bool key_listening() const { return _key_listening.load(); }
    // Window thread: a key typed on the stage joins the buffer.
    void _append_key(const std::string& key);

    // Stop: what a run and its event bodies check and sleep on.
    StopSwitch& stop_switch() { return _stop; }

    // The editor's open file, where music is looked for first (window thread).
    void set_current_file(const QString& path);

private:
    // Window thread: runs posted tasks in order for a few milliseconds, then lets the
    // event loop breathe before going on, so a program printing thousands of lines
    // leaves the window responsive.
    void _drain();

    std::mutex _link_lock;
    RunController* _window_side;

    std::mutex _task_lock;
    std::deque<Task> _tasks;
    bool _drain_posted = false;

    std::mutex _key_lock;
    std::string _key_buf;
    std::atomic<bool> _key_listening{false};

    StopSwitch _stop;
    MusicService _music;
};
