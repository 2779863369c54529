#pragma once
// The update check and the installer download, without any widget.
//
// Each check and each download runs on a thread of its own with its own network access,
// and reports through this object's signals, which arrive on the window thread in the
// order they were sent. Every address must be HTTPS with a certificate the system trusts,
// and redirects may only lead to HTTPS. A downloaded installer is reported as finished
// only after its Ed25519 signature, fetched from the installer's address with ".sig"
// added to the path, verifies against the publisher's key; otherwise the file is deleted.
// An installer is never larger than the build's limit, nor than the size the version
// document gives; a cancelled download reports nothing more, whenever the cancel comes.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

// An installer size that neither the version document nor the server gave.
inline constexpr qint64 UNKNOWN_SIZE = -1;

class UpdateChecker : public QObject {
    Q_OBJECT

public:
    explicit UpdateChecker(QObject* parent = nullptr);
    ~UpdateChecker() override;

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
    // With a known size, the installer must have exactly that many bytes.
    void start_download(const QString& setup_url, const QString& target, qint64 setup_size = UNKNOWN_SIZE);
    // Ends the running download at whatever step it is: it reports nothing more, starts
    // nothing, and its file is deleted (by the download, or on the window thread when its
    // report arrives).
    void cancel_download();

    // The largest installer accepted, in bytes: the build's limit unless lowered.
    qint64 installer_limit() const { return _installer_limit; }
    // Lowers the limit (tests keep their downloads small); it never raises it.
    void limit_installer_size(qint64 bytes);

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
    void start_worker(Body body, const std::shared_ptr<std::atomic_bool>& cancel = nullptr);

    std::shared_ptr<std::atomic_bool> _cancel;
    qint64 _installer_limit;
};

// The document's `setup_size` into `size`: UNKNOWN_SIZE without the key; why not, when
// the value is not a whole number of bytes.
std::optional<QString> read_setup_size(const QJsonObject& document, qint64& size);

// The publisher's key and the endpoint this build was configured with.
QString configured_update_url();
QByteArray configured_public_key();
