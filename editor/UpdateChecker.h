#pragma once
// The update check and the installer download, without any widget.
//
// Each check and each download runs on a thread of its own with its own network access,
// and reports through this object's signals, which arrive on the window thread in the
// order they were sent. Every address must be HTTPS with a certificate the system trusts,
// and redirects may only lead to HTTPS. A downloaded installer is reported as finished
// only after its Ed25519 signature, fetched from the installer's address with ".sig"
// added to the path, verifies against the publisher's key; otherwise the file is deleted.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <atomic>
#include <memory>

class UpdateChecker : public QObject {
    Q_OBJECT

public:
    explicit UpdateChecker(QObject* parent = nullptr);

    // The update endpoint and the publisher's Ed25519 public key (32 raw bytes), both set
    // at build time.
    QString update_url;
    QByteArray public_key;
    // How long a request may go without receiving anything.
    int check_timeout_ms = 15000;
    int download_timeout_ms = 60000;
    // Certificates trusted beside the system's; only the tests fill it, for their own server.
    QList<QSslCertificate> extra_ca_certificates;

    // Starts _do_update_check on a background thread. A manual check reports every
    // outcome; an automatic one reports only a newer version.
    void check_for_update(bool manual);
    // Starts _download_thread on a background thread, writing into the existing file `target`.
    void start_download(const QString& setup_url, const QString& target);
    // Ends a running download; it reports nothing more and its file is deleted.
    void cancel_download();

    // Background threads of checks and downloads not yet ended.
    static int workers_alive();

signals:
    void update_available(const QJsonObject& document);
    void up_to_date();
    void check_failed(const QString& message);
    void download_total_known();
    void download_progress(int percent);
    void download_finished(const QString& installer);
    void download_failed(const QString& message);

private:
    template <typename Body>
    void start_worker(Body body);

    std::shared_ptr<std::atomic_bool> _cancel;
};

// The publisher's key and the endpoint this build was configured with.
QString configured_update_url();
QByteArray configured_public_key();
