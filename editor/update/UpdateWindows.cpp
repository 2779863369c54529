/*
 * Builds the update dialogs over the main window and turns UpdateChecker's signals into them, all
 * on the window thread. A found version's document goes to _show_update_available, whose update
 * button leads through _start_update, which creates the target file, to _show_download_progress,
 * which opens the progress window and starts the download. Progress signals reach the bar and
 * label through QPointer fields, which turn null once that self-deleting window closes. A finished
 * download closes the progress window without cancelling, starts the installer detached and closes
 * the main window. Every failure ends in a critical box.
 */
#include "update/UpdateWindows.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "update/ChangelogWindow.h"
#include "look/Theme.h"
#include "update/UpdateChecker.h"
#include "look/message_boxes.h"
#include "update/versions.h"
#include "vok.h"

namespace {

// The length comes from the size, so the text does not depend on a terminating zero.
QString version() {
    return QString::fromUtf8(vok::VOK_VERSION.data(), static_cast<qsizetype>(vok::VOK_VERSION.size()));
}

// Each window deletes itself when closed, blocks the whole application while open, and cannot be
// resized.
QDialog* new_window(QWidget* parent, const QString& title, int width, int height) {
    auto* window = new QDialog(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(title);
    window->setFixedSize(width, height);
    window->setStyleSheet(QStringLiteral("QDialog { background: #1e1e1e; }"));
    return window;
}

QLabel* new_label(const QString& text, const QFont& font, const QString& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text, so a version or changelog from the server is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QPushButton* new_button(const QString& text, const QString& background, const QString& colour, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(theme::ui_font(10));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 4px 12px; }").arg(background,
                                                                                                          colour));
    return button;
}

}  // namespace

UpdateWindows::UpdateWindows(QWidget* main_window)
    : QObject(main_window), _main_window(main_window), _checker(new UpdateChecker(this)) {
    // Automatic checks emit only update_available, so the up-to-date and failure boxes appear only
    // after a manual check.
    connect(_checker, &UpdateChecker::update_available, this, &UpdateWindows::_show_update_available);
    connect(_checker, &UpdateChecker::up_to_date, this, [this] {
        _show_box(false, QStringLiteral("VOK 更新"), QStringLiteral("已是最新版本 v%1").arg(version()));
    });
    connect(_checker, &UpdateChecker::check_failed, this, [this](const QString& message) {
        _show_box(true, QStringLiteral("检查更新失败"), QStringLiteral("无法连接更新服务器：\n%1").arg(message));
    });
    connect(_checker, &UpdateChecker::download_total_known, this, &UpdateWindows::_on_total_known);
    connect(_checker, &UpdateChecker::download_progress, this, &UpdateWindows::_on_progress);
    connect(_checker, &UpdateChecker::download_failed, this, &UpdateWindows::_on_download_failed);
    connect(_checker, &UpdateChecker::download_finished, this, &UpdateWindows::_launch_update);
}

QString UpdateWindows::_install_dir() {
    return QCoreApplication::applicationDirPath();
}

void UpdateWindows::check_for_update(bool manual) {
    _checker->check_for_update(manual);
}

void UpdateWindows::show_changelog() {
    ::show_changelog(_main_window);
}

void UpdateWindows::_show_update_available(const QJsonObject& document) {
    // A missing or null version shows as "?". A missing address gives an empty setup_url, which
    // _start_update refuses with its own box.
    const QString published = json_text(document.value(QStringLiteral("version")), QStringLiteral("?"));
    const QString notes = json_text(document.value(QStringLiteral("changelog")), QStringLiteral("（无更新说明）"));
    const QString setup_url = json_text(document.value(QStringLiteral("setup_url")), QString());
    qint64 setup_size = UNKNOWN_SIZE;
    // A bad size does not stop the offer from opening; its message is kept for when the update
    // button is pressed.
    const std::optional<QString> bad_size = read_setup_size(document, setup_size);

    QDialog* window = new_window(_main_window, QStringLiteral("发现新版本"), 460, 320);
    auto* heading = new_label(QStringLiteral("🎉 发现新版本 v%1").arg(published), theme::ui_font(14, true),
                              QStringLiteral("#4ec9b0"), window);
    auto* current =
        new_label(QStringLiteral("当前版本 v%1").arg(version()), theme::mono_font(9), QStringLiteral("#888"), window);
    QPlainTextEdit* text = release_notes_view(QStringLiteral("update_notes"), notes, window);

    auto* later = new_button(QStringLiteral("稍后提醒"), QStringLiteral("#3c3c3c"), QStringLiteral("#ccc"), window);
    auto* now = new_button(QStringLiteral("立即更新"), QStringLiteral("#0e6b27"), QStringLiteral("white"), window);
    connect(later, &QPushButton::clicked, window, &QDialog::close);
    connect(now, &QPushButton::clicked, this, [this, window, setup_url, setup_size, bad_size] {
        window->close();
        // A bad size blocks the update only when there is an address; without one, _start_update
        // reports the missing address instead.
        if (bad_size && !setup_url.isEmpty()) {
            _show_box(true, QStringLiteral("更新失败"), *bad_size);
            return;
        }
        _start_update(setup_url, setup_size);
    });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 0, 14, 14);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    // Each button gets 6 px on both sides, so there are 12 px between them, and the stretch before
    // them pushes the pair to the right.
    for (QPushButton* button : {later, now}) {
        buttons->addSpacing(6);
        buttons->addWidget(button);
        buttons->addSpacing(6);
    }
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(0);
    column->addWidget(heading);
    column->addSpacing(4);
    column->addWidget(current);
    column->addSpacing(10);
    auto* text_row = new QHBoxLayout;
    text_row->setContentsMargins(14, 0, 14, 0);
    text_row->addWidget(text);
    column->addLayout(text_row, 1);
    column->addSpacing(8);
    column->addLayout(buttons);
    window->show();
}

void UpdateWindows::_start_update(const QString& setup_url, qint64 setup_size) {
    if (setup_url.isEmpty()) {
        _show_box(true, QStringLiteral("更新失败"), QStringLiteral("未获取到更新下载地址，请前往官网手动下载。"));
        return;
    }
    // A new name every time, created exclusively, so no file planted there beforehand is used.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vok_update_XXXXXX.run"));
    // XXXXXX becomes random characters. Auto-removal is off so the file outlives this
    // QTemporaryFile at return, because the download writes into an existing file.
    file.setAutoRemove(false);
    if (!file.open()) {
        _show_box(true, QStringLiteral("更新失败"), QStringLiteral("下载出错：\n无法创建临时文件：%1").arg(file.errorString()));
        return;
    }
    const QString target = file.fileName();
    // Closed here so the download thread can open it by name.
    file.close();
    _show_download_progress(target, setup_url, setup_size);
}

void UpdateWindows::_show_download_progress(const QString& target, const QString& setup_url, qint64 setup_size) {
    QDialog* window = new_window(_main_window, QStringLiteral("VOK 更新"), 430, 130);
    // However the window goes (closed, or Escape), the download goes with it; only the
    // download's own end closes it without a cancel.
    connect(window, &QDialog::finished, _checker, &UpdateChecker::cancel_download);

    auto* heading = new_label(QStringLiteral("正在下载 VOK 更新..."), theme::ui_font(12, true),
                              QStringLiteral("#569cd6"), window);
    auto* bar = new QProgressBar(window);
    bar->setFixedWidth(370);
    bar->setTextVisible(false);
    bar->setRange(0, 0);  // moving until the size is known
    auto* label = new_label(QStringLiteral("准备中..."), theme::mono_font(9), QStringLiteral("#888"), window);
    label->setObjectName(QStringLiteral("progress_label"));

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(22, 14, 22, 0);
    column->setSpacing(0);
    column->addWidget(heading);
    column->addSpacing(6);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(label);
    column->addStretch(1);

    // These pointers turn null when the window deletes itself and takes the bar and label with it.
    // The progress handlers then do nothing.
    _progress_window = window;
    _progress_bar = bar;
    _progress_label = label;
    window->show();
    // The download starts only after the window is shown and the pointers are set, so its first
    // signal finds the window ready.
    _checker->start_download(setup_url, target, setup_size);
}

void UpdateWindows::_on_total_known() {
    if (_progress_bar) {
        // Switches from the moving busy bar (range 0 to 0) to a 0 to 100 percentage.
        _progress_bar->setRange(0, 100);
        _progress_bar->setValue(0);
    }
}

void UpdateWindows::_on_progress(int percent) {
    if (_progress_bar) {
        _progress_bar->setValue(percent);
    }
    if (_progress_label) {
        _progress_label->setText(QStringLiteral("正在下载更新... %1%").arg(percent));
    }
}

void UpdateWindows::_on_download_failed(const QString& message) {
    _close_progress();
    _show_box(true, QStringLiteral("更新失败"), QStringLiteral("下载出错：\n%1").arg(message));
}

void UpdateWindows::_close_progress() {
    if (_progress_window) {
        // Closing emits finished. Without this disconnect, it would call cancel_download for a
        // download that has already ended.
        disconnect(_progress_window, &QDialog::finished, _checker, &UpdateChecker::cancel_download);
        _progress_window->close();
    }
}

void UpdateWindows::_launch_update(const QString& installer) {
    _close_progress();
    // A downloaded file carries no run bit; only its owner may run or change it.
    const bool runnable =
        QFile::setPermissions(installer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess process;
    process.setProgram(installer);
    // For an install folder of /opt/vok, the single argument is "/UPDATE=/opt/vok".
    process.setArguments({QStringLiteral("/UPDATE=") + _install_dir()});
    process.setWorkingDirectory(QFileInfo(installer).absolutePath());
    // If the file is not runnable, the short-circuit means startDetached is never tried. A
    // detached installer keeps running after the editor exits.
    if (!runnable || !process.startDetached()) {
        const QString reason = runnable ? process.errorString() : QStringLiteral("无法给安装程序加上运行权限。");
        _show_box(true, QStringLiteral("更新失败"), QStringLiteral("无法启动安装程序：\n%1").arg(reason));
        return;
    }
    // The installer replaces the program's files: the editor steps aside.
    _main_window->close();
}

void UpdateWindows::_show_box(bool error, const QString& title, const QString& text) {
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, title, text,
                                QMessageBox::Ok, _main_window);
    // Plain text, so a message from the network is shown literally.
    box->setTextFormat(Qt::PlainText);
    name_ok_button(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
