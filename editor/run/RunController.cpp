#include "run/RunController.h"

#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <exception>
#include <thread>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "host/HostServices.h"
#include "stage/LiveRun.h"
#include "stage/LiveStage.h"
#include "run/StepGate.h"
#include "host/PopupWindows.h"
#include "stage/StageAnimator.h"
#include "stage/StageCaret.h"
#include "stage/StageView.h"
#include "host/MusicDevice.h"
#include "hints.h"
#include "look/message_boxes.h"
#include "stage/stage_model.h"

std::atomic<int> RunController::_workers{0};

namespace {

// The result of a run whose interpreter call itself failed.
vok::RunResult failed_run(const std::string& message) {
    vok::RunResult result;
    result.errors.push_back({-1, "运行时错误: " + message});
    return result;
}

// The body of a run worker. The services and the program are taken by value and the
// result moves into the task posted to the window thread, so all of them are gone when
// this returns.
void run_worker(std::shared_ptr<HostServices> services, std::string program, vok::HostCallbacks host,
                std::shared_ptr<LiveRun> live, RunController* controller) {
    vok::RunResult result;
    try {
        result = vok::run_vok(program, host);
    } catch (const std::exception& failure) {
        result = failed_run(failure.what());
    } catch (...) {
        result = failed_run("unknown failure");
    }
    if (live) {
        live->end();
    }
    // The task only runs while the controller lives: it is the window side's context.
    services->post([controller, result = std::move(result)] { controller->_finish_run(result); });
}

QString error_line(const vok::Diag& error) {
    const QString message = QString::fromUtf8(error.message);
    return error.line > 0 ? QStringLiteral("[第 %1 行] %2").arg(error.line).arg(message) : message;
}

// The lines of a program, cut at line feeds as the parser cuts them.
std::vector<std::string_view> program_lines(std::string_view program) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t end = program.find('\n'); end != std::string_view::npos; end = program.find('\n', start)) {
        lines.push_back(program.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(program.substr(start));
    return lines;
}

// Line `line` of a program when the one-click rewrite has punctuation to change there, else 0.
int fixable_line(const std::vector<std::string_view>& lines, int line) {
    if (line < 1 || static_cast<size_t>(line) > lines.size()) {
        return 0;
    }
    const std::string_view text = lines[static_cast<size_t>(line) - 1];
    return vok::with_ascii_punctuation(text) != text ? line : 0;
}

}  // namespace

RunController::RunController(CodeEditor* editor, Console* output, StageView* stage, QWidget* window)
    : QObject(window),
      _editor(editor),
      _output(output),
      _stage(stage),
      _window(window),
      _services(std::make_shared<HostServices>(_window_side())),
      _music_device(new MusicDevice(this)) {
    connect(_output, &Console::punctuation_fix_clicked, _editor, &CodeEditor::to_ascii_punctuation);
}

WindowSide RunController::_window_side() {
    WindowSide side;
    side.context = this;
    side.print = [this](const QString& text, std::optional<int> color) { _append_output(text, color); };
    side.error_note = [this](const QString& note) { _log(note, QStringLiteral("error")); };
    side.music_command = [this](const QString& command) { _music_device->command(command); };
    side.ask = [this](const QString& prompt, const std::shared_ptr<AnswerSlot>& slot) {
        _open_input_dialog(prompt, slot);
    };
    return side;
}

RunController::~RunController() {
    _services->detach();
}

void RunController::attach_stage(StageAnimator* animator, PopupWindows* popups) {
    _animator = animator;
    _popups = popups;
}

bool RunController::running() const {
    return _stage->run().running();
}

const vok::StageListPtr& RunController::buttons() const {
    return _stage->run().records();
}

const vok::EnvPtr& RunController::env() const {
    return _stage->run().env();
}

int RunController::workers_alive() {
    return _workers.load();
}

void RunController::run_code() {
    if (_stage->run().running()) {
        _output->_log(QStringLiteral("⚠️ 程序还在运行中，请稍候"), QStringLiteral("info"));
        return;
    }
    try {
        const QByteArray program = _editor->program_text().toUtf8();
        _run_program = program.toStdString();
        _editor->mark_run_errors({});
        _output->clear_output();
        _stage->clear_stage();
        _stage->caret()->redraw_if_focused();
        std::shared_ptr<LiveRun> live = _live != nullptr ? _live->begin_run() : nullptr;
        // The buttons the program declares stand on the stage while it runs; a live stage
        // shows each object when its declaration runs instead.
        const bool mirrored = live && live->mirrors();
        vok::StageListPtr initial =
            mirrored ? std::make_shared<vok::StageList>() : stage::_get_initial_buttons(program.toStdString());
        if (mirrored || !initial->empty()) {
            _stage->run().set_records(std::move(initial));
            _stage->render_bots();
        }
        _stage->run().set_running(true);
        _show_stage_when_done = true;
        _output->_log(QStringLiteral("⏳ 运行中..."), QStringLiteral("info"));
        // The empty console is on screen before the program starts.
        if (_window) {
            if (QLayout* layout = _window->layout()) {
                layout->activate();
            }
            _window->repaint();
        }
        emit run_started();
        _start_worker(program.toStdString(), std::move(live));
    } catch (const std::exception& failure) {
        _stage->run().set_running(false);
        _output->_log(QStringLiteral("运行时错误: %1").arg(QString::fromUtf8(failure.what())), QStringLiteral("error"));
    }
}

vok::HostCallbacks RunController::_run_callbacks(const std::shared_ptr<LiveRun>& live) const {
    vok::HostCallbacks host = live ? live->wrap(_services->callbacks()) : _services->callbacks();
    if (!_gate) {
        return host;
    }
    // The environment keeps these callbacks, so click and touch bodies pass the gate too;
    // only the run's own statements show a frame as they rest (the link checks the thread).
    host.step = [gate = _gate, stop = host.interrupt, live, variables = _variables](int line, const vok::Env& env) {
        if (variables) {
            variables(env, false);
        }
        gate->before_statement(line, *stop, [&live, &variables, &env] {
            if (live) {
                live->look_now();
            }
            if (variables) {
                variables(env, true);
            }
        });
    };
    return host;
}

void RunController::_start_worker(std::string program, std::shared_ptr<LiveRun> live) {
    std::shared_ptr<HostServices> services = _services;
    vok::HostCallbacks host = _run_callbacks(live);
    ++_workers;
    try {
        std::thread([services = std::move(services), program = std::move(program), host = std::move(host),
                     live = std::move(live), this]() mutable {
            run_worker(std::move(services), std::move(program), std::move(host), std::move(live), this);
            // Nothing the run held is left on this thread: once the count drops, the
            // entry may end the process without waiting for this thread to free anything.
            --_workers;
        }).detach();
    } catch (...) {
        --_workers;
        throw;
    }
}

void RunController::_append_output(const QString& text, std::optional<int> color) {
    try {
        _output->_append_output(text, color);
        emit line_printed(text, _stage->run().running());
    } catch (...) {
        // A line that cannot be shown is skipped; the run goes on.
    }
}

void RunController::_finish_run(const vok::RunResult& result) {
    _stage->run().set_running(false);
    // The environment keeps the host services, so event bodies print, ask and play
    // through the same services as the run.
    if (_show_stage_when_done) {
        _stage->run().set_records(result.stage);
        _stage->run().set_env(result.env);
    }
    try {
        if (_services->key_listening()) {
            _services->_stop_key_listen();
        }
        const QString error = QStringLiteral("error");
        const QString success = QStringLiteral("success");
        _ended_well = !_services->stop_switch().stopped() && result.errors.empty();
        if (_services->stop_switch().stopped()) {
            _output->_log(QStringLiteral("⏹ 已停止"), QStringLiteral("info"));
        } else if (!result.errors.empty()) {
            _show_errors(result.errors);
            _output->_log(QStringLiteral("❌ 运行出错"), error);
        } else {
            _output->_log(QString(), success);
            _output->_log(QStringLiteral("✓ 程序运行完毕"), success);
            _output->_log(QStringLiteral("✅ 运行成功"), success);
        }
        // The printed lines are already in the console: they came live while it ran.
        if (_show_stage_when_done && _live != nullptr && _live->mirroring()) {
            _live->finish_run(result);
        } else if (_show_stage_when_done) {
            _show_stage(result);
        }
    } catch (...) {
        // The run is over either way; the console keeps what it got.
    }
    emit run_finished();
}

void RunController::_show_errors(const std::vector<vok::Diag>& errors) {
    const std::vector<std::optional<std::string>> hints = vok::diagnostic_hints(errors, _run_program);
    std::vector<std::string_view> lines;
    for (size_t i = 0; i < errors.size(); ++i) {
        _output->_log(error_line(errors[i]), QStringLiteral("error"));
        if (hints[i]) {
            if (lines.empty()) {
                lines = program_lines(_run_program);
            }
            _output->_log_hint(QString::fromStdString(*hints[i]), fixable_line(lines, errors[i].line));
        }
    }
    // Text typed while the program ran may have moved its lines: the marks would miss.
    if (_editor->program_text().toUtf8().toStdString() == _run_program) {
        _editor->mark_run_errors(errors);
    }
}

void RunController::drop_stage_of_current_run() {
    if (_stage->run().running()) {
        _show_stage_when_done = false;
    }
    if (_live != nullptr) {
        _live->drop_run();
    }
}

void RunController::_show_stage(const vok::RunResult& result) {
    // The objects are drawn, then the popups open, then the moves play.
    _stage->with_stage([this, popups = result.popups, moves = result.moves] {
        _stage->render_bots();
        if (!popups.empty() && _popups != nullptr) {
            _popups->_show_popups(popups);
        }
        if (_animator != nullptr) {
            _animator->apply_run_moves(moves);
        }
    });
}

void RunController::_log(const QString& text, const QString& tag) {
    _output->_log(text, tag);
}

void RunController::_open_input_dialog(const QString& prompt, const std::shared_ptr<AnswerSlot>& slot) {
    try {
        // Stopped before the dialog could open: the answer is the empty text.
        if (_services->stop_switch().stopped()) {
            slot->put(std::string());
            return;
        }
        auto* dialog = new QInputDialog(_window);
        dialog->setObjectName(INPUT_DIALOG_NAME);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The prompt is the program's text: shown as written, never as markup.
        prepare_text_prompt(*dialog, QStringLiteral("VOK 输入"), prompt);
        connect(dialog, &QInputDialog::finished, dialog, [dialog, slot](int outcome) {
            slot->put(outcome == QDialog::Accepted ? dialog->textValue().toStdString() : std::string());
        });
        dialog->open();
    } catch (...) {
        slot->put(std::string());
    }
}
