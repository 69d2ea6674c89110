// One running copy per user. A new start first asks a running copy to come forward (through a
// local socket named after the main window's class), then tests the lock named after the
// program's mutex; holding neither, it goes on and becomes the running copy.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QLocalServer;

namespace zorvik {

// Per-user directory for the socket and the lock: $XDG_RUNTIME_DIR when it is a directory, else
// a private folder (mode 0700) under the temporary directory named after the user id.
QString InstanceDirectory();

// Step one of a start: when a running copy listens on `socketName`, tells it to come forward.
// Returns true when a copy answered.
bool AskRunningCopyForward(const QString& socketName);

// Step two: the lock named after the mutex. Kept until the process ends (the kernel drops it
// with the process, so a crashed copy never blocks a new start). False when another process
// holds it or the lock cannot be made at all.
bool AcquireInstanceLock(const QString& lockName);

// The running copy's side: listens on `socketName` and calls `onForward` on the GUI thread for
// every new start that asks. Call only while holding the lock (a stale socket is removed).
class InstanceServer : public QObject {
    Q_OBJECT
public:
    InstanceServer(const QString& socketName, std::function<void()> onForward,
                   QObject* parent = nullptr);
    bool Listening() const;

private:
    void Accept();

    QLocalServer* server_;
    std::function<void()> onForward_;
};

}  // namespace zorvik
