#include "update/UpdateChecker.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "update/signature.h"
#include "update/versions.h"
#include "vok.h"

// Build settings (editor/CMakeLists.txt); the defaults leave updates unconfigured.
#ifndef VOK_UPDATE_URL
#define VOK_UPDATE_URL ""
#endif
#ifndef VOK_UPDATE_PUBLIC_KEY
#define VOK_UPDATE_PUBLIC_KEY ""
#endif
#ifndef VOK_UPDATE_URL_FROM_ENV
#define VOK_UPDATE_URL_FROM_ENV 0
#endif
#ifndef VOK_UPDATE_MAX_MIB
#define VOK_UPDATE_MAX_MIB 512
#endif

// The reporting side of one background job. It lives on the job's thread; its signals,
// joined to the checker's, cross to the window thread queued and in order, and stop
// arriving if the checker is gone.
class UpdateJob : public QObject {
    Q_OBJECT

signals:
    void update_available(const QJsonObject& document);
    void up_to_date();
    void check_failed(const QString& message);
    void download_total_known();
    void download_progress(int percent);
    void download_finished(const QString& installer);
    void download_failed(const QString& message);
};

namespace {

constexpr qint64 PIECE_SIZE = 65536;
constexpr qint64 DOCUMENT_LIMIT = 1024 * 1024;
constexpr qint64 SIGNATURE_LIMIT = 4096;
constexpr int CANCEL_POLL_MS = 100;
constexpr int MAX_REDIRECTS = 10;
constexpr qint64 BUILD_INSTALLER_LIMIT = qint64{VOK_UPDATE_MAX_MIB} * 1024 * 1024;
// The largest whole number a JSON number holds exactly.
constexpr double LARGEST_EXACT_NUMBER = 9007199254740992.0;

std::atomic_int workers{0};

using Refusal = std::optional<QString>;

// What a job needs of the checker, copied on the window thread when the job starts.
struct Settings {
    QString update_url;
    QByteArray public_key;
    int check_timeout_ms;
    int download_timeout_ms;
    QList<QSslCertificate> extra_ca_certificates;
    qint64 installer_limit;
};

// GET requests on the job's thread, each waited for in a local event loop.
class Fetcher {
public:
    Fetcher(const Settings& settings, QByteArray user_agent, int timeout_ms)
        : _settings(settings), _user_agent(std::move(user_agent)), _timeout_ms(timeout_ms) {}

    // Fetches `url`. `on_start` sees a successful response's headers once, before its body;
    // `on_piece` gets the body in pieces of at most 64 KiB. Either may refuse with a
    // message, which ends the request. Returns why the request failed, or nothing.
    Refusal get(const QUrl& url, const std::function<Refusal(QNetworkReply&)>& on_start,
                const std::function<Refusal(const QByteArray&)>& on_piece, const std::atomic_bool* cancel = nullptr) {
        if (!url.isValid() || url.scheme() != QStringLiteral("https")) {
            return QStringLiteral("地址必须以 https:// 开头：%1").arg(url.toString());
        }
        std::unique_ptr<QNetworkReply> reply(_manager.get(request_for(url)));
        Refusal refused;
        bool started = false;
        // As soon as the headers are in, so a refused size costs no byte of the body.
        auto begin = [&] {
            if (refused || started) {
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status >= 300) {
                return;
            }
            started = true;
            if (on_start) {
                refused = on_start(*reply);
            }
            if (refused) {
                reply->abort();
            }
        };
        auto take = [&] {
            begin();
            if (refused || !started) {
                return;
            }
            while (!refused && reply->bytesAvailable() > 0) {
                refused = on_piece(reply->read(PIECE_SIZE));
            }
            if (refused) {
                reply->abort();
            }
        };

        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, begin);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer cancel_poll;
        if (cancel != nullptr) {
            QObject::connect(&cancel_poll, &QTimer::timeout, &loop, [&] {
                if (cancel->load()) {
                    reply->abort();
                }
            });
            cancel_poll.start(CANCEL_POLL_MS);
        }
        if (!reply->isFinished()) {
            loop.exec();
        }
        if (!refused && reply->error() == QNetworkReply::NoError) {
            take();
        }

        if (refused) {
            return refused;
        }
        if (cancel != nullptr && cancel->load()) {
            return QStringLiteral("下载已取消。");
        }
        if (reply->error() != QNetworkReply::NoError) {
            return reply->errorString();
        }
        if (!started) {
            return QStringLiteral("服务器的回应不对（状态 %1）：%2")
                .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                .arg(url.toString());
        }
        return std::nullopt;
    }

private:
    QNetworkRequest request_for(const QUrl& url) const {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, _user_agent);
        // Asked for as it is, so Content-Length counts the bytes that are read.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setTransferTimeout(_timeout_ms);
        // Starting from HTTPS, this policy follows redirects to HTTPS only.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(MAX_REDIRECTS);
        if (!_settings.extra_ca_certificates.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(_settings.extra_ca_certificates);
            request.setSslConfiguration(ssl);
        }
        return request;
    }

    const Settings& _settings;
    QByteArray _user_agent;
    int _timeout_ms;
    QNetworkAccessManager _manager;
};

Refusal read_document(const QByteArray& body, QJsonObject& document) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(body);
    if (decode.hasError()) {
        return QStringLiteral("更新信息不是有效的 UTF-8 文本。");
    }
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return QStringLiteral("更新信息不是有效的 JSON：%1").arg(error.errorString());
    }
    if (!parsed.isObject()) {
        return QStringLiteral("更新信息不是 JSON 对象。");
    }
    document = parsed.object();
    return std::nullopt;
}

// A manual check reports every outcome; an automatic one only a newer version.
void _do_update_check(const Settings& settings, bool manual, UpdateJob& job) {
    auto fail = [&](const QString& message) {
        if (manual) {
            emit job.check_failed(message);
        }
    };
    if (settings.update_url.isEmpty()) {
        return fail(QStringLiteral("这个版本没有配置更新地址。"));
    }
    QByteArray body;
    Fetcher fetcher(settings, QByteArrayLiteral("VOK-Editor"), settings.check_timeout_ms);
    const Refusal failure = fetcher.get(QUrl(settings.update_url), nullptr, [&](const QByteArray& piece) -> Refusal {
        body += piece;
        if (body.size() > DOCUMENT_LIMIT) {
            return QStringLiteral("更新信息太大。");
        }
        return std::nullopt;
    });
    if (failure) {
        return fail(*failure);
    }
    QJsonObject document;
    if (const Refusal bad = read_document(body, document)) {
        return fail(*bad);
    }
    const QString published = json_text(document.value(QStringLiteral("version")), QStringLiteral("0"));
    const QString current = QString::fromUtf8(vok::VOK_VERSION.data(), static_cast<qsizetype>(vok::VOK_VERSION.size()));
    if (is_newer_version(published, current)) {
        emit job.update_available(document);
    } else if (manual) {
        emit job.up_to_date();
    }
}

bool all_digits(const QByteArray& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Refusal check_free_space(const QString& target, qint64 size) {
    const QStorageInfo disk(QFileInfo(target).absolutePath());
    if (disk.isValid() && disk.isReady() && disk.bytesAvailable() < size) {
        return QStringLiteral("临时文件夹所在的磁盘空间不足，放不下 %1 字节的安装程序。").arg(size);
    }
    return std::nullopt;
}

// A size given before the body, by the document or by the server: it must fit on the disk
// and within the limit.
Refusal check_announced_size(qint64 size, qint64 limit, const QString& target) {
    if (const Refusal no_room = check_free_space(target, size)) {
        return no_room;
    }
    if (size > limit) {
        return QStringLiteral("安装程序有 %1 字节，超过了允许的上限 %2 字节。").arg(size).arg(limit);
    }
    return std::nullopt;
}

QString size_differs(qint64 expected, const QString& what) {
    return QStringLiteral("安装程序的大小与更新信息不符：应为 %1 字节，%2。").arg(expected).arg(what);
}

// Checks each size the download learns against the document's size and the limit, and
// counts the bytes as they arrive, so a server that gives no length, or a false one,
// is cut off at the bound.
class SizeGuard {
public:
    SizeGuard(qint64 expected, qint64 limit, QString target)
        : _expected(expected), _limit(limit), _target(std::move(target)) {}

    Refusal before_request() const {
        return _expected == UNKNOWN_SIZE ? std::nullopt : check_announced_size(_expected, _limit, _target);
    }

    Refusal on_length(qint64 length) const {
        if (_expected != UNKNOWN_SIZE && length != _expected) {
            return size_differs(_expected, QStringLiteral("服务器说是 %1 字节").arg(length));
        }
        return check_announced_size(length, _limit, _target);
    }

    // Before `size` more bytes are written.
    Refusal on_piece(qint64 size) {
        _received += size;
        if (_expected != UNKNOWN_SIZE && _received > _expected) {
            return size_differs(_expected, QStringLiteral("收到的已超过这个数"));
        }
        if (_received > _limit) {
            return QStringLiteral("安装程序超过了允许的上限 %1 字节，下载已停止。").arg(_limit);
        }
        return std::nullopt;
    }

    Refusal at_end() const {
        if (_expected != UNKNOWN_SIZE && _received != _expected) {
            return size_differs(_expected, QStringLiteral("只收到 %1 字节").arg(_received));
        }
        return std::nullopt;
    }

    qint64 received() const { return _received; }

private:
    qint64 _expected;
    qint64 _limit;
    QString _target;
    qint64 _received = 0;
};

// Downloads the installer into `target`, then its signature, and reports the installer
// only when the signature verifies and no cancel came. Every failure deletes the file.
void _download_thread(const Settings& settings, const QUrl& url, const QString& target, qint64 setup_size,
                      const std::atomic_bool& cancel, UpdateJob& job) {
    auto fail = [&](const QString& message) {
        QFile::remove(target);
        if (!cancel.load()) {
            emit job.download_failed(message);
        }
    };
    SizeGuard size(setup_size, settings.installer_limit, target);
    if (const Refusal refused = size.before_request()) {
        return fail(*refused);
    }
    QFile file(target);
    // Each piece goes straight to the file; the pieces are large enough not to need a buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return fail(QStringLiteral("无法写入临时文件：%1").arg(file.errorString()));
    }
    Fetcher fetcher(settings, QByteArrayLiteral("VOK-Updater"), settings.download_timeout_ms);
    qint64 total = -1;
    auto on_start = [&](QNetworkReply& reply) -> Refusal {
        const QByteArray length = reply.rawHeader("Content-Length");
        bool ok = false;
        const qint64 value = length.toLongLong(&ok);
        if (!all_digits(length) || !ok) {
            return std::nullopt;
        }
        if (const Refusal refused = size.on_length(value)) {
            return refused;
        }
        total = value;
        emit job.download_total_known();
        return std::nullopt;
    };
    auto on_piece = [&](const QByteArray& piece) -> Refusal {
        if (const Refusal refused = size.on_piece(piece.size())) {
            return refused;
        }
        if (file.write(piece) != piece.size()) {
            return QStringLiteral("无法写入临时文件：%1").arg(file.errorString());
        }
        if (total > 0) {
            emit job.download_progress(static_cast<int>(size.received() * 100 / total));
        }
        return std::nullopt;
    };
    const Refusal failure = fetcher.get(url, on_start, on_piece, &cancel);
    if (!file.flush() && !failure) {
        return fail(QStringLiteral("无法写入临时文件：%1").arg(file.errorString()));
    }
    file.close();
    if (failure) {
        return fail(*failure);
    }
    if (const Refusal short_body = size.at_end()) {
        return fail(*short_body);
    }

    QUrl signature_url = url;
    signature_url.setPath(url.path() + QStringLiteral(".sig"));
    QByteArray signature;
    const Refusal no_signature = fetcher.get(signature_url, nullptr, [&](const QByteArray& piece) -> Refusal {
        signature += piece;
        if (signature.size() > SIGNATURE_LIMIT) {
            return QStringLiteral("签名文件太大。");
        }
        return std::nullopt;
    }, &cancel);
    if (no_signature) {
        return fail(QStringLiteral("无法取得安装程序的签名（%1）：%2").arg(signature_url.toString(), *no_signature));
    }
    if (const Refusal bad = verify_file_ed25519(target, signature, settings.public_key)) {
        return fail(*bad);
    }
    // A cancel during the check; one after this is caught where the report arrives.
    if (cancel.load()) {
        return fail(QStringLiteral("下载已取消。"));
    }
    emit job.download_finished(target);
}

}  // namespace

QString configured_update_url() {
#if VOK_UPDATE_URL_FROM_ENV
    // Lets a test build aim the editor at a local server; packaged builds leave it out.
    const QString from_environment = qEnvironmentVariable("VOK_UPDATE_URL");
    if (!from_environment.isEmpty()) {
        return from_environment;
    }
#endif
    return QStringLiteral(VOK_UPDATE_URL);
}

QByteArray configured_public_key() {
    return QByteArray::fromBase64(QByteArrayLiteral(VOK_UPDATE_PUBLIC_KEY));
}

std::optional<QString> read_setup_size(const QJsonObject& document, qint64& size) {
    size = UNKNOWN_SIZE;
    const QJsonValue value = document.value(QStringLiteral("setup_size"));
    if (value.isUndefined()) {
        return std::nullopt;
    }
    const double number = value.toDouble(-1.0);
    if (!value.isDouble() || number < 0 || number > LARGEST_EXACT_NUMBER || std::floor(number) != number) {
        return QStringLiteral("更新信息里的安装程序大小（setup_size）不是有效的字节数。");
    }
    size = static_cast<qint64>(number);
    return std::nullopt;
}

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent),
      update_url(configured_update_url()),
      public_key(configured_public_key()),
      _installer_limit(BUILD_INSTALLER_LIMIT) {}

// An editor that goes while downloading tells the download, which deletes its file.
UpdateChecker::~UpdateChecker() {
    cancel_download();
}

void UpdateChecker::limit_installer_size(qint64 bytes) {
    _installer_limit = std::min(_installer_limit, bytes);
}

int UpdateChecker::workers_alive() {
    return workers.load();
}

template <typename Body>
void UpdateChecker::start_worker(Body body, const std::shared_ptr<std::atomic_bool>& cancel) {
    auto* job = new UpdateJob;
    connect(job, &UpdateJob::update_available, this, &UpdateChecker::update_available);
    connect(job, &UpdateJob::up_to_date, this, &UpdateChecker::up_to_date);
    connect(job, &UpdateJob::check_failed, this, &UpdateChecker::check_failed);
    // A download's reports are looked at again when they arrive on the window thread, where
    // the cancel is given: one sent just before the cancel is dropped, and a verified
    // installer it held is deleted instead of started.
    const auto live = [cancel] { return !cancel || !cancel->load(); };
    connect(job, &UpdateJob::download_total_known, this, [this, live] {
        if (live()) {
            emit download_total_known();
        }
    });
    connect(job, &UpdateJob::download_progress, this, [this, live](int percent) {
        if (live()) {
            emit download_progress(percent);
        }
    });
    connect(job, &UpdateJob::download_failed, this, [this, live](const QString& message) {
        if (live()) {
            emit download_failed(message);
        }
    });
    connect(job, &UpdateJob::download_finished, this, [this, live](const QString& installer) {
        if (!live()) {
            QFile::remove(installer);
            return;
        }
        emit download_finished(installer);
    });
    ++workers;
    QThread* thread = QThread::create([job, body = std::move(body)] {
        body(*job);
        delete job;
        --workers;
    });
    job->moveToThread(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void UpdateChecker::check_for_update(bool manual) {
    Settings settings{update_url, public_key, check_timeout_ms, download_timeout_ms,
                      extra_ca_certificates, _installer_limit};
    start_worker([settings = std::move(settings), manual](UpdateJob& job) { _do_update_check(settings, manual, job); });
}

void UpdateChecker::start_download(const QString& setup_url, const QString& target, qint64 setup_size) {
    _cancel = std::make_shared<std::atomic_bool>(false);
    Settings settings{update_url, public_key, check_timeout_ms, download_timeout_ms,
                      extra_ca_certificates, _installer_limit};
    start_worker(
        [settings = std::move(settings), url = QUrl(setup_url), target, setup_size, cancel = _cancel](UpdateJob& job) {
            _download_thread(settings, url, target, setup_size, *cancel, job);
        },
        _cancel);
}

void UpdateChecker::cancel_download() {
    if (_cancel) {
        _cancel->store(true);
    }
}

#include "UpdateChecker.moc"
