#include "host/HostServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>

#include "stage/StageLock.h"

namespace {

constexpr std::chrono::seconds INPUT_WAIT_LIMIT{600};
// How long the window thread runs posted tasks before it handles other events again.
constexpr qint64 DRAIN_SLICE_MS = 8;

}  // namespace

void AnswerSlot::put(std::string answer) {
    {
        std::lock_guard guard(_lock);
        if (_answer) {
            return;
        }
        _answer = std::move(answer);
    }
    _arrived.notify_all();
}

std::string AnswerSlot::take(std::chrono::seconds limit) {
    std::unique_lock guard(_lock);
    _arrived.wait_for(guard, limit, [this] { return _answer.has_value(); });
    return _answer.value_or(std::string());
}

HostServices::HostServices(WindowSide window_side)
    : _window_side(std::move(window_side)),
      // Device commands and the note travel in the same ordered queue as printed lines.
      _music(
          [this](const QString& command) {
              post([this, command] { _window_side.music_command(command); });
          },
          [this](const QString& note) {
              post([this, note] { _window_side.error_note(note); });
          },
          QCoreApplication::applicationDirPath()) {}

void HostServices::detach() {
    std::deque<Task> unrun;
    {
        std::lock_guard guard(_link_lock);
        _window_side = WindowSide();
        std::lock_guard queue(_task_lock);
        unrun.swap(_tasks);
    }
    // Tasks that will never run now are let go here, outside the locks: a finished run's
    // task holds that run's environment, whose callbacks hold these services, so kept in
    // the queue they would keep each other alive for good.
}

bool HostServices::post(Task task) {
    std::lock_guard link(_link_lock);
    if (_window_side.context == nullptr) {
        return false;
    }
    {
        std::lock_guard queue(_task_lock);
        _tasks.push_back(std::move(task));
        if (_drain_posted) {
            return true;
        }
        _drain_posted = true;
    }
    return _post_drain(_window_side.context);
}

bool HostServices::_post_drain(QObject* context) {
    // One queued call drains the tasks; it is dropped with the context should that be
    // destroyed first. Tasks run on the window thread only, so they may call the handlers
    // without the link lock: detaching happens there too.
    std::weak_ptr<HostServices> self = weak_from_this();
    return QMetaObject::invokeMethod(
        context,
        [self] {
            if (std::shared_ptr<HostServices> services = self.lock()) {
                services->_drain();
            }
        },
        Qt::QueuedConnection);
}

QObject* HostServices::_context() {
    std::lock_guard link(_link_lock);
    return _window_side.context;
}

void HostServices::_drain() {
    QElapsedTimer slice;
    slice.start();
    // A task may close the window and so detach the services: look again before each.
    while (QObject* context = _context()) {
        Task task;
        {
            std::lock_guard queue(_task_lock);
            if (_tasks.empty()) {
                _drain_posted = false;
                return;
            }
            if (slice.elapsed() >= DRAIN_SLICE_MS) {
                // Back into the event loop's queue, behind input, timers and painting.
                _post_drain(context);
                return;
            }
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        task();
    }
}

vok::HostCallbacks HostServices::callbacks() {
    // Each callback holds the services alive: the environment may outlast the window.
    std::shared_ptr<HostServices> self = shared_from_this();
    vok::HostCallbacks host;
    host.print = [self](const std::string& text, std::optional<int> color) { self->_live_output(text, color); };
    host.input = [self](const std::string& prompt) { return self->_ask_input(prompt); };
    host.key_start = [self] { self->_start_key_listen(); };
    host.key_read = [self] { return self->_read_key_buf(); };
    host.key_stop = [self] { self->_stop_key_listen(); };
    host.music = [self](const std::string& action, const vok::MusicData& data) { self->_play_music(action, data); };
    // A click or touch body lets go of the stage while it waits, so slides play on; Stop
    // wakes it.
    host.sleep = [self](double seconds) {
        const StageLock::Release released;
        self->_stop.sleep(seconds);
    };
    host.interrupt = _stop.flag();
    // The user's setting, in MiB; event bodies keep the limit of the run they belong to.
    const qulonglong mib = QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor"))
                               .value(QStringLiteral("run/memory_limit_mib"), qulonglong{vok::DEFAULT_MEMORY_LIMIT >> 20})
                               .toULongLong();
    host.memory_limit = mib > 0 ? static_cast<std::size_t>(std::min<qulonglong>(mib, 1ull << 40)) << 20
                                : vok::DEFAULT_MEMORY_LIMIT;
    return host;
}

void HostServices::_live_output(const std::string& text, std::optional<int> color) {
    try {
        post([this, line = QString::fromUtf8(text), color] { _window_side.print(line, color); });
    } catch (...) {
        // A line that cannot be posted is lost; the run goes on.
    }
}

std::string HostServices::_ask_input(const std::string& prompt) {
    try {
        // Waiting on the window thread for a dialog it would have to show itself would
        // hang the editor; the interpreter never asks from there.
        const QCoreApplication* app = QCoreApplication::instance();
        Q_ASSERT_X(app == nullptr || QThread::currentThread() != app->thread(), "_ask_input",
                   "asked on the window thread, which shows the dialog");
        if (app == nullptr || QThread::currentThread() == app->thread()) {
            return std::string();
        }
        if (_stop.stopped()) {
            return std::string();
        }
        auto slot = std::make_shared<AnswerSlot>();
        if (!post([this, prompt = QString::fromUtf8(prompt), slot] { _window_side.ask(prompt, slot); })) {
            return std::string();
        }
        // The stage is let go while the user types, as in a wait.
        const StageLock::Release released;
        return slot->take(INPUT_WAIT_LIMIT);
    } catch (...) {
        return std::string();
    }
}

void HostServices::_start_key_listen() {
    std::lock_guard guard(_key_lock);
    _key_buf.clear();
    _key_listening = true;
}

void HostServices::_stop_key_listen() {
    std::lock_guard guard(_key_lock);
    _key_listening = false;
}

void HostServices::_append_key(const std::string& key) {
    std::lock_guard guard(_key_lock);
    _key_buf += key;
}

std::string HostServices::_read_key_buf() {
    std::lock_guard guard(_key_lock);
    std::string keys;
    keys.swap(_key_buf);
    return keys;
}

void HostServices::_play_music(const std::string& action, const vok::MusicData& data) {
    _music._play_music(action, data);
}

void HostServices::set_current_file(const QString& path) {
    _music.set_current_file(path);
}
