// The thread side of a live stage: frames copied at the program's looks, bodies run at its rests.
#include "stage/LiveRun.h"

#include <algorithm>
#include <exception>

#include "stage/stage_model.h"

namespace {

// A look while printing copies a frame at most this often.
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(20);
// A wait is slept in slices this long, so a click waits at most this much for its body.
constexpr double REST_SLICE_SECONDS = 0.01;

// A copy of an object as the window draws it: its label is already filled in, so the
// window needs none of the run's variables.
vok::StageObjectPtr drawn_copy(const vok::StageObject& object, const vok::Env& env) {
    auto copy = std::make_shared<vok::StageObject>(object);
    copy->text = stage::label_of(object, env);
    copy->text_kind = "lit";
    return copy;
}

}  // namespace

LiveRun::LiveRun(std::shared_ptr<StageLock> lock, std::function<void(const std::string&)> body_error)
    : _lock(std::move(lock)), _body_error(std::move(body_error)) {}

std::shared_ptr<LiveRun> LiveRun::hint_only(std::function<void()> hint) {
    auto run = std::make_shared<LiveRun>(nullptr, nullptr);
    run->_mirror = false;
    run->_hint = std::move(hint);
    return run;
}

void LiveRun::_maybe_hint() {
    if (_hinted || !_records || _records->stage.empty()) {
        return;
    }
    _hinted = true;
    if (_hint) {
        _hint();
    }
}

vok::HostCallbacks LiveRun::wrap(vok::HostCallbacks host) {
    // The callbacks stay in the run's environment after the run, where event bodies call
    // them on other threads: there they are the plain ones.
    const std::shared_ptr<LiveRun> self = shared_from_this();
    host.run_started = [self](const vok::RunRecords& records) { self->_started(records); };
    if (host.print) {
        host.print = [self, inner = host.print](const std::string& text, std::optional<int> color) {
            inner(text, color);
            if (self->_on_program() && self->_mirror) {
                self->_look(true);
            }
        };
    }
    if (host.key_read) {
        host.key_read = [self, inner = host.key_read] {
            if (self->_on_program() && !self->_mirror) {
                self->_maybe_hint();
            } else if (self->_on_program()) {
                self->_look(false);
                if (self->_rest()) {
                    self->_look(false);
                }
            }
            return inner();
        };
    }
    if (host.input) {
        host.input = [self, inner = host.input](const std::string& prompt) {
            if (self->_on_program() && self->_mirror) {
                self->_look(false);
                if (self->_rest()) {
                    self->_look(false);
                }
            }
            return inner(prompt);
        };
    }
    if (host.sleep) {
        host.sleep = [self, inner = host.sleep, stop = host.interrupt](double seconds) {
            if (self->_on_program() && !self->_mirror) {
                self->_maybe_hint();
            }
            if (!self->_on_program() || !self->_mirror) {
                inner(seconds);
                return;
            }
            self->_sleep(seconds, inner, stop.get());
        };
    }
    return host;
}

void LiveRun::look_now() {
    if (_on_program() && _mirror) {
        _look(false);
    }
}

bool LiveRun::_on_program() const {
    return std::this_thread::get_id() == _program.load() && !_in_body;
}

void LiveRun::_started(const vok::RunRecords& records) {
    _records.emplace(records);
    _program.store(std::this_thread::get_id());
    if (_mirror) {
        _look(false);
    }
}

void LiveRun::end() {
    if (std::this_thread::get_id() != _program.load()) {
        return;
    }
    // No look here: the records may have moved into the result already.
    _program.store(std::thread::id());
    _records.reset();
}

void LiveRun::_look(bool throttled) {
    if (!_records || !_mirror) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (throttled && now - _last_look < LOOK_INTERVAL) {
        return;
    }
    _last_look = now;
    const vok::RunRecords& run = *_records;
    LiveFrame frame;
    frame.objects.reserve(run.stage.size());
    for (const vok::StageObjectPtr& object : run.stage) {
        frame.objects.push_back(drawn_copy(*object, run.env));
    }
    const std::size_t moves_from = _moves_seen.load();
    const std::size_t popups_from = _popups_seen.load();
    frame.moves.assign(run.moves.begin() + static_cast<std::ptrdiff_t>(std::min(moves_from, run.moves.size())),
                       run.moves.end());
    frame.popups.assign(run.popups.begin() + static_cast<std::ptrdiff_t>(std::min(popups_from, run.popups.size())),
                        run.popups.end());
    frame.highlight = stage::highlight_on(run.env);

    const std::lock_guard hold(_lock_frame);
    // A frame the window has not taken yet keeps its moves and popups: the new one adds to them.
    if (_frame) {
        frame.moves.insert(frame.moves.begin(), _frame->moves.begin(), _frame->moves.end());
        frame.popups.insert(frame.popups.begin(), _frame->popups.begin(), _frame->popups.end());
    }
    _frame = std::move(frame);
    _moves_seen.store(run.moves.size());
    _popups_seen.store(run.popups.size());
    ++_frames_made;
}

std::optional<LiveFrame> LiveRun::take_frame() {
    std::unique_lock hold(_lock_frame, std::try_to_lock);
    if (!hold.owns_lock() || !_frame) {
        return std::nullopt;
    }
    std::optional<LiveFrame> taken = std::move(_frame);
    _frame.reset();
    return taken;
}

void LiveRun::queue_body(const std::string& name, BodyKind kind) {
    const std::lock_guard hold(_lock_frame);
    // A touch already waiting for the same target is not queued twice.
    if (kind == BodyKind::touch) {
        for (const QueuedBody& queued : _queued) {
            if (queued.kind == kind && queued.name == name) {
                return;
            }
        }
    }
    _queued.push_back({name, kind});
}

std::vector<std::string> LiveRun::leftover_clicks() {
    const std::lock_guard hold(_lock_frame);
    std::vector<std::string> clicks;
    for (const QueuedBody& queued : _queued) {
        if (queued.kind == BodyKind::click) {
            clicks.push_back(queued.name);
        }
    }
    _queued.clear();
    return clicks;
}

bool LiveRun::_rest() {
    bool ran = false;
    for (;;) {
        QueuedBody next;
        {
            const std::lock_guard hold(_lock_frame);
            if (_queued.empty()) {
                return ran;
            }
            next = std::move(_queued.front());
            _queued.pop_front();
        }
        _run_body(next);
        ran = true;
    }
}

void LiveRun::_run_body(const QueuedBody& queued) {
    const vok::RunRecords& run = *_records;
    vok::StageObjectPtr target;
    for (const vok::StageObjectPtr& object : run.stage) {
        if (object->name == queued.name) {
            target = object;
            break;
        }
    }
    if (!target) {
        return;
    }
    // The body's own list is copied: a body may declare objects into the list it came from.
    const vok::NodeList body = queued.kind == BodyKind::click ? target->body : target->touch;
    if (body.empty()) {
        return;
    }
    _in_body = true;
    std::optional<vok::Diag> error;
    try {
        const StageLock::BodyScope hold(*_lock);
        vok::OutputList output;
        vok::StageList declared;
        // Its moves and popups join the run's, so the window shows them as the program's own.
        vok::StageList& objects = queued.kind == BodyKind::click ? declared : run.stage;
        error = vok::run_handler(body, run.env, output, objects, &run.stage, &run.moves, &run.popups);
    } catch (const std::exception& failure) {
        error = vok::Diag{-1, failure.what()};
    } catch (...) {
        error = vok::Diag{-1, "unknown failure"};
    }
    _in_body = false;
    if (error && _body_error) {
        const std::string prefix = queued.kind == BodyKind::touch ? "触碰事件错误: " : "";
        const std::string where = error->line > 0 ? "[第 " + std::to_string(error->line) + " 行] " : "";
        _body_error(prefix + where + error->message);
    }
}

void LiveRun::_sleep(double seconds, const std::function<void(double)>& inner, const std::atomic<bool>* stop) {
    _look(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, seconds));
    for (;;) {
        if (_rest()) {
            _look(false);
        }
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (stop != nullptr && stop->load())) {
            return;
        }
        inner(std::min(left, REST_SLICE_SECONDS));
    }
}
