#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include "platform/platform.h"

namespace quillmar {

namespace {

// The exchange on the channel, one line each way:
//   "raise <grant in base64>\n"  →  "raised\n" once the window was brought forward.
constexpr QByteArrayView kRaise = "raise";
constexpr QByteArrayView kRaised = "raised";
constexpr qint64 kLongestRequest = 4096;
constexpr int kRetryMs = 100;

QString folderOf(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Quillmar"));
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(1, deadline.remainingTime()));
}

/// Asks the owner of the folder, through its channel, to bring its window
/// forward. True once it said it did; false when nobody listens yet or no
/// answer came before `deadline`.
bool askToRaise(const QString& channel, QLockFile& lock, const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    qint64 pid = 0;
    QString host, app;
    QByteArray grant;
    if (lock.getLockInfo(&pid, &host, &app) && pid > 0)
        grant = Platform::current().foregroundGrant(pid);
    socket.write(kRaise.toByteArray() + ' ' + grant.toBase64() + '\n');
    if (!socket.waitForBytesWritten(remainingMs(deadline)))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    return socket.readLine().trimmed() == kRaised;
}

} // namespace

QString SingleInstance::lockPath(const QString& dataDir)
{
    return QDir(folderOf(dataDir)).filePath(QStringLiteral("quillmar.lock"));
}

QString SingleInstance::channelName(const QString& dataDir)
{
    const QString folder = folderOf(dataDir);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString path = canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical;
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quillmar-") + QString::fromLatin1(digest.left(16).toHex());
}

SingleInstance::Claim SingleInstance::claim(const QString& dataDir, std::chrono::milliseconds wait)
{
    Claim result;
    if (!QDir().mkpath(folderOf(dataDir)))
        return result;
    auto lock = std::make_unique<QLockFile>(lockPath(dataDir));
    // Only the lock of a process that has ended is stale: a running program
    // keeps its lock however long it runs.
    lock->setStaleLockTime(std::chrono::milliseconds::zero());
    const QString channel = channelName(dataDir);
    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (lock->tryLock(std::chrono::milliseconds::zero())) {
            result.outcome = Outcome::Owner;
            result.guard.reset(new SingleInstance(std::move(lock), channel));
            return result;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return result;
        if (askToRaise(channel, *lock, deadline)) {
            result.outcome = Outcome::Raised;
            return result;
        }
        if (deadline.hasExpired()) {
            result.outcome = Outcome::NoAnswer;
            return result;
        }
        // The owner may still be starting (its channel not yet open) or just
        // ending (its lock about to go): ask again shortly.
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock, const QString& channel)
    : m_lock(std::move(lock)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A channel left behind by an owner that ended (a socket file on Linux):
    // this process holds the lock now, so nobody else listens there.
    QLocalServer::removeServer(channel);
    if (m_server->listen(channel))
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    // The channel closes before the lock goes, so a later owner never removes
    // a channel still in use.
    m_server->close();
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto answer = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest)
                    socket->abort();
                return;
            }
            const QList<QByteArray> words = socket->readLine().trimmed().split(' ');
            if (words.first() == kRaise) {
                emit raiseRequested(QByteArray::fromBase64(words.value(1)));
                socket->write(kRaised.toByteArray() + '\n');
                socket->flush();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, answer);
        answer();
    }
}

} // namespace quillmar
