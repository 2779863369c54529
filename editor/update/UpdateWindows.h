#pragma once
// The windows of an update: the manual check's boxes, the offer of a newer version, the
// download's progress, and the start of the verified installer. The network work is
// UpdateChecker's; everything here runs on the window thread.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include "update/UpdateChecker.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

class UpdateWindows : public QObject {
    Q_OBJECT

public:
    // The windows open over `main_window`, which a started installer closes.
    explicit UpdateWindows(QWidget* main_window);

    UpdateChecker* checker() const { return _checker; }

    // A manual check shows its outcome in a box; an automatic one only a newer version.
    void check_for_update(bool manual = false);
    void show_changelog();

    void _show_update_available(const QJsonObject& document);
    // With a known size, the installer must have exactly that many bytes.
    void _start_update(const QString& setup_url, qint64 setup_size = UNKNOWN_SIZE);
    void _show_download_progress(const QString& target, const QString& setup_url, qint64 setup_size = UNKNOWN_SIZE);
    void _launch_update(const QString& installer);

    // The folder of the running executable, which the installer is told to update.
    static QString _install_dir();

private:
    void _on_total_known();
    void _on_progress(int percent);
    void _on_download_failed(const QString& message);
    void _close_progress();
    void _show_box(bool error, const QString& title, const QString& text);

    QWidget* _main_window;
    UpdateChecker* _checker;
    QPointer<QDialog> _progress_window;
    QPointer<QProgressBar> _progress_bar;
    QPointer<QLabel> _progress_label;
};
