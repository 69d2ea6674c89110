#include "platform/gui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace zorvik {
namespace {

constexpr char kForwardRequest[] = "forward\n";

QString PathIn(const QString& name) {
    if (name.startsWith(QLatin1Char('/'))) return name;
    return InstanceDirectory() + QLatin1Char('/') + name;
}

}  // namespace

QString InstanceDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat st;
        if (::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return QFile::decodeName(runtime);
        }
    }
    const QString dir = QDir::tempPath() + QStringLiteral("/zorvik-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(dir);
    ::mkdir(native.constData(), 0700);
    // Only a folder of our own, not reachable by others, is trusted with the socket.
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return QString();
    }
    if ((st.st_mode & 077) != 0) ::chmod(native.constData(), 0700);
    return dir;
}

bool AskRunningCopyForward(const QString& socketName) {
    if (InstanceDirectory().isEmpty() && !socketName.startsWith(QLatin1Char('/'))) return false;
    QLocalSocket socket;
    socket.connectToServer(PathIn(socketName));
    if (!socket.waitForConnected(1000)) return false;
    socket.write(kForwardRequest);
    socket.waitForBytesWritten(1000);
    // Wait for the copy to close its end, so it has taken the request before this copy ends.
    socket.waitForDisconnected(1000);
    return true;
}

bool AcquireInstanceLock(const QString& lockName) {
    if (InstanceDirectory().isEmpty() && !lockName.startsWith(QLatin1Char('/'))) return false;
    const QByteArray path = QFile::encodeName(PathIn(lockName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // fd stays open on purpose: the lock lives as long as the process.
    return true;
}

InstanceServer::InstanceServer(const QString& socketName, std::function<void()> onForward,
                               QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onForward_(std::move(onForward)) {
    const QString path = PathIn(socketName);
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::Accept);
    server_->listen(path);
}

bool InstanceServer::Listening() const { return server_->isListening(); }

void InstanceServer::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto take = [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            socket->disconnectFromServer();
            if (line == kForwardRequest && onForward_) onForward_();
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        take();  // the request may already be buffered
    }
}

}  // namespace zorvik
