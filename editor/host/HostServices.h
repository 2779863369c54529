#pragma once
// What a running program asks of the editor: live printing, a line of input, the keys
// typed on the stage and music. The interpreter calls these on the thread that runs the
// program; anything that touches a widget is posted to the window thread.
//
// The services know nothing of the window: they post plain tasks to the window thread,
// which call the handlers of a `WindowSide` record that the window's run controller fills
// in. The services outlive the window on purpose: the environment of the last run keeps
// their callbacks, and a worker may still be running when the window is gone. Once
// detached they post nothing.

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/MusicService.h"
#include "host/StopSwitch.h"
#include "model.h"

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

// What the window thread does for the services. Each handler runs there, from a posted
// task, and only while `context` lives.
struct WindowSide {
    QObject* context = nullptr;
    // A printed line for the console.
    std::function<void(const QString& text, std::optional<int> color)> print;
    // A status note for the console, in the error colour.
    std::function<void(const QString& note)> error_note;
    // A command for the music device.
    std::function<void(const QString& command)> music_command;
    // The text prompt of an input statement; the answer goes into the slot.
    std::function<void(const QString& prompt, const std::shared_ptr<AnswerSlot>& slot)> ask;
};

class HostServices : public std::enable_shared_from_this<HostServices> {
public:
    explicit HostServices(WindowSide window_side);

    // Cuts the link to the window side; called when it goes away.
    void detach();

    using Task = std::function<void()>;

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

    // Posts one drain of the task queue to the window thread.
    bool _post_drain(QObject* context);
    // Where posted tasks run; none once detached.
    QObject* _context();

    std::mutex _link_lock;
    // Empty once detached; its handlers are only called on the window thread.
    WindowSide _window_side;

    std::mutex _task_lock;
    std::deque<Task> _tasks;
    bool _drain_posted = false;

    std::mutex _key_lock;
    std::string _key_buf;
    std::atomic<bool> _key_listening{false};

    StopSwitch _stop;
    MusicService _music;
};
