// The stage header's picture, recording and share buttons.

#include "keep/KeepTools.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "run/Console.h"
#include "files/FileManager.h"
#include "keep/StageRecorder.h"
#include "stage/StageView.h"
#include "look/Theme.h"
#include "keep/numbered_files.h"
#include "keep/share_package.h"

// Every piece hangs off `_parts`. The recorder grabs the stage's viewport, which is the same
// widget `save_picture` grabs, so a picture and a recording show the same thing. The buttons,
// label, menu and recorder are all children of this widget.
KeepTools::KeepTools(Parts parts, QWidget* parent) : QWidget(parent), _parts(std::move(parts)) {
    setObjectName(QStringLiteral("keep_tools"));
    _recorder = new StageRecorder(_parts.stage->viewport(), this);
    _mark = new QLabel(this);
    _mark->setTextFormat(Qt::PlainText);
    _mark->setStyleSheet(QStringLiteral("color: #f44747; font-weight: bold;"));
    _mark->hide();
    QPushButton* picture = _button(QStringLiteral("📷"), QStringLiteral("把舞台存成图片"));
    _record = _button(QStringLiteral("⏺ 录制"), QStringLiteral("把舞台录成动图（最长 30 秒）"));
    QPushButton* share = _button(QStringLiteral("📦 分享"), QStringLiteral("把程序和它用到的文件打成一个分享包"));
    auto* menu = new QMenu(share);
    menu->addAction(QStringLiteral("📦 制作分享包"), this, [this] { make_share_package(); });
    menu->addAction(QStringLiteral("打开分享包"), this, &KeepTools::choose_share_package);
    share->setMenu(menu);
    connect(picture, &QPushButton::clicked, this, [this] { save_picture(); });
    connect(_record, &QPushButton::clicked, this, &KeepTools::toggle_recording);
    // The seconds counter uses `_mark` as its context, so the text only changes while that label
    // exists. It is shown only between the start of a recording and `recording_stopped`.
    connect(_recorder, &StageRecorder::seconds_changed, _mark,
            [this](int seconds) { _mark->setText(QStringLiteral("● %1 秒").arg(seconds)); });
    connect(_recorder, &StageRecorder::recording_stopped, this, &KeepTools::_recording_ended);
    connect(_recorder, &StageRecorder::progress, this, [this](int done, int total) {
        // `max(total, 1)` keeps a zero total from dividing by zero. Notes come only on quarter
        // steps. For example, done 7 of 20 gives 35, which reaches 0 + 25, so `_progress_shown`
        // becomes 35 - 10 = 25 and "25%" is noted. Done 10 gives 50, which reaches 25 + 25 and is
        // noted as 50%.
        const int percent = done * 100 / std::max(total, 1);
        if (percent >= _progress_shown + 25) {
            _progress_shown = percent - percent % 25;
            _note(QStringLiteral("⏳ 正在生成动图… %1%").arg(_progress_shown));
        }
    });
    connect(_recorder, &StageRecorder::finished, this, &KeepTools::_encoded);
    // Stage redraws are forwarded so that, once the run is over, each redraw can hold the
    // recording open a while longer.
    connect(_parts.stage, &StageView::redrawn, _recorder, &StageRecorder::stage_redrawn);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(2);
    row->addWidget(_mark);
    row->addWidget(picture);
    row->addWidget(_record);
    row->addWidget(share);
}

// `NoFocus` makes a click leave the keyboard focus where it was. The accessible name and the
// tooltip carry the same text.
QPushButton* KeepTools::_button(const QString& text, const QString& tip) {
    auto* button = new QPushButton(text, this);
    button->setAccessibleName(tip);
    button->setToolTip(tip);
    button->setFont(theme::mono_font(9));
    button->setStyleSheet(theme::standard_button_style() + QStringLiteral("QPushButton { padding: 0px 5px; }"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    return button;
}

// With no `project_root` function set, the folder is empty, and the numbering and sharing helpers
// get an empty folder.
QString KeepTools::_folder() const {
    return _parts.project_root ? _parts.project_root() : QString();
}

// Every message from these tools goes to the console log with the "info" kind, warnings included.
void KeepTools::_note(const QString& text) {
    _parts.console->_log(text, QStringLiteral("info"));
}

QString KeepTools::save_picture() {
    // The numbered file is created and opened first. If writing the PNG fails, that file is
    // removed, so no empty numbered picture is left behind.
    const NumberedPlace place = numbered_place(_parts.current_file(), _folder());
    std::unique_ptr<QFile> file = create_numbered_file(place.folder, place.base, QStringLiteral("png"));
    if (!file) {
        _note(QStringLiteral("⚠️ 无法在 %1 里保存舞台图片").arg(place.folder));
        return QString();
    }
    if (!_parts.stage->viewport()->grab().save(file.get(), "PNG")) {
        file->remove();
        _note(QStringLiteral("⚠️ 无法写入 %1").arg(file->fileName()));
        return QString();
    }
    file->close();
    _note(QStringLiteral("📷 舞台图片已保存到 %1").arg(file->fileName()));
    return file->fileName();
}

void KeepTools::toggle_recording() {
    if (_recorder->recording()) {
        _recorder->stop();
        return;
    }
    if (_recorder->encoding()) {
        _note(QStringLiteral("⏳ 上一段动图还在生成，请稍候"));
        return;
    }
    const NumberedPlace place = numbered_place(_parts.current_file(), _folder());
    // The GIF file is created empty and closed at once, which claims its numbered name. The
    // recorder writes into it only after stopping, and `_encoded` deletes it if that writing
    // fails.
    std::unique_ptr<QFile> file = create_numbered_file(place.folder, place.base, QStringLiteral("gif"));
    if (!file) {
        _note(QStringLiteral("⚠️ 无法在 %1 里保存动图").arg(place.folder));
        return;
    }
    file->close();
    // Resetting this makes the progress notes of each new recording start again from 25%.
    _progress_shown = 0;
    _record->setText(QStringLiteral("⏹ 停止录制"));
    _mark->show();
    _recorder->start(file->fileName());
    _note(QStringLiteral("⏺ 开始录制舞台（再点一次停止，最长 30 秒）"));
}

void KeepTools::run_ended() {
    _recorder->run_ended();
}

// This is reached from `recording_stopped`, which fires however the recording ends: the button,
// the time limit or the after-run timer. That is why the button text and the mark are restored
// here and not in `toggle_recording`.
void KeepTools::_recording_ended() {
    _record->setText(QStringLiteral("⏺ 录制"));
    _mark->hide();
    _note(QStringLiteral("⏳ 正在生成动图…"));
}

void KeepTools::_encoded(const QString& path, const QString& error) {
    if (error.isEmpty()) {
        _note(QStringLiteral("🎞️ 动图已保存到 %1").arg(path));
        return;
    }
    QFile::remove(path);
    _note(QStringLiteral("⚠️ 无法生成动图：%1").arg(error));
}

// The package is made from the program file as saved on disk. Unsaved edits only produce a
// warning, and the package is still made from the saved text. An unsaved program, with an empty
// path, cannot be packed at all.
QString KeepTools::make_share_package() {
    const QString program = _parts.current_file();
    if (program.isEmpty()) {
        _note(QStringLiteral("⚠️ 请先保存程序，再制作分享包"));
        return QString();
    }
    QFile source(program);
    if (!source.open(QIODevice::ReadOnly)) {
        _note(QStringLiteral("⚠️ 无法读取 %1").arg(program));
        return QString();
    }
    if (_parts.files->modified()) {
        _note(QStringLiteral("⚠️ 还有没保存的修改：分享包里是上次保存的程序"));
    }
    const std::vector<ShareFile> files = share_files(program, QString::fromUtf8(source.readAll()), _folder());
    const NumberedPlace place = numbered_place(program, _folder());
    // This yields only a path, not a file. `write_share_package` creates the zip there, named
    // after the program with "-分享" added.
    const QString zip_path = next_numbered_path(place.folder, place.base + QStringLiteral("-分享"), QStringLiteral("zip"));
    const QString error = write_share_package(files, zip_path);
    if (!error.isEmpty()) {
        _note(QStringLiteral("⚠️ 无法制作分享包：%1").arg(error));
        return QString();
    }
    _note(QStringLiteral("📦 分享包已保存到 %1（%2 个文件）").arg(zip_path).arg(files.size()));
    // The new zip lies in the project folder, so the project pane is told to refresh.
    emit project_changed();
    return zip_path;
}

void KeepTools::choose_share_package() {
    const QString path = QFileDialog::getOpenFileName(window(), QStringLiteral("打开分享包"), _folder(),
                                                      QStringLiteral("分享包 (*.zip)"));
    if (!path.isEmpty()) {
        open_share_package(path);
    }
}

// The discard question comes before unpacking, so a refusal leaves the disk untouched.
// `project_changed` is emitted as soon as unpacking succeeds, even when no program is found,
// because the new folder exists either way. Success then depends on `_load_ovk`.
bool KeepTools::open_share_package(const QString& zip_path) {
    if (!_parts.files->_confirm_discard()) {
        return false;
    }
    const UnpackedShare unpacked = unpack_share_package(zip_path, _folder());
    if (!unpacked.error.isEmpty()) {
        _note(QStringLiteral("⚠️ %1").arg(unpacked.error));
        return false;
    }
    emit project_changed();
    _note(QStringLiteral("📦 分享包已解开到 %1").arg(unpacked.folder));
    if (unpacked.program.isEmpty()) {
        _note(QStringLiteral("⚠️ 分享包里没有 .ovk 程序"));
        return false;
    }
    return _parts.files->_load_ovk(unpacked.program);
}
