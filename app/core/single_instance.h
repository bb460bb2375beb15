#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

#include "quillmar_export.h"

class QLocalServer;
class QLockFile;

namespace quillmar {

/// One program per data folder. The first program on a folder holds the lock
/// file "<dataDir>/Quillmar/quillmar.lock" for as long as it runs and listens
/// on a local channel (a named pipe on Windows, a socket on Linux, restricted to
/// the user) whose name comes from the folder's canonical path. A later start
/// on the same folder finds the lock taken, asks the running program through
/// that channel to bring its window to the front and stops, without opening
/// the store.
///
/// A lock left by a program that has ended is taken over at once. When the lock
/// is held but nobody answers on the channel (the program hangs, or the lock
/// belongs to another computer sharing the folder), the outcome is `NoAnswer`.
class QUILLMAR_EXPORT SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Owner,     ///< this program now owns the folder (the guard is returned)
        Unchecked, ///< the lock file cannot be written (folder missing or read-only): go on, the store reports it
        Raised,    ///< another program owns the folder and brought its window to the front
        NoAnswer,  ///< the lock is held, but its owner did not answer within `wait`
    };

    struct Claim {
        Outcome outcome = Outcome::Unchecked;
        std::unique_ptr<SingleInstance> guard; ///< set for `Owner`: keep it for the life of the process
    };

    /// Claims `dataDir` for this process. When another process owns it, sends it
    /// the request to come to the front, with what the operating system needs
    /// for that (`Platform::foregroundGrant` for the owner's process id, read
    /// from the lock file), and waits at most `wait` for its answer; an owner
    /// that is still starting is asked again until then. Creates the folder
    /// "Quillmar" when it is missing, and nothing else.
    static Claim claim(const QString& dataDir, std::chrono::milliseconds wait = std::chrono::seconds(3));

    /// The lock file of a data folder.
    static QString lockPath(const QString& dataDir);
    /// The channel's name for a data folder (derived from its canonical path).
    static QString channelName(const QString& dataDir);

    ~SingleInstance() override;

signals:
    /// Another start on the same folder asked for the window; `grant` is what it
    /// handed over for taking the foreground (see `Platform::takeForeground`).
    void raiseRequested(const QByteArray& grant);

private:
    SingleInstance(std::unique_ptr<QLockFile> lock, const QString& channel);
    void accept();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace quillmar
