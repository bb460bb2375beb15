#pragma once

#include <QString>
#include <exception>

#include "quillmar_export.h"

namespace quillmar {

/// Base of every failure the program raises on purpose. `message()` is the text
/// the user is shown (French; screens translate it at display time).
class QUILLMAR_EXPORT Failure : public std::exception {
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// An SQLite statement or the opening of the local store failed; the message is
/// the library's own error text, unchanged.
class QUILLMAR_EXPORT StoreFailure : public Failure {
public:
    using Failure::Failure;
};

/// The server answered, but not with a success. `status` is the HTTP status
/// (400 or 422 for the two refusals made before any request is sent), `code`
/// the server's machine-readable error code ("" when it gave none).
class QUILLMAR_EXPORT ApiFailure : public Failure {
public:
    ApiFailure(int status, QString message, QString code = {})
        : Failure(std::move(message)), m_status(status), m_code(std::move(code))
    {
    }
    int status() const noexcept { return m_status; }
    const QString& code() const noexcept { return m_code; }
    /// The message of an answer that carried none: "Erreur " + status.
    static QString statusText(int status) { return QStringLiteral("Erreur ") + QString::number(status); }

private:
    int m_status;
    QString m_code;
};

/// The server could not be reached: socket error, time limit, or any error of
/// the HTTP client before an answer was read.
class QUILLMAR_EXPORT OfflineFailure : public Failure {
public:
    OfflineFailure() : Failure(QStringLiteral("Pas de connexion à Internet")) {}
};

/// A sign-in, reconnect or token refresh was refused. `code` is the server's
/// "error" entry ("error" when it had none), "server_error" for an unreadable
/// answer, "other_agency" for a reconnect to another agency or a sign-in while
/// another agency's data is still stored (status 0).
class QUILLMAR_EXPORT SessionFailure : public Failure {
public:
    SessionFailure(QString code, int status, QString message)
        : Failure(std::move(message)), m_code(std::move(code)), m_status(status)
    {
    }
    const QString& code() const noexcept { return m_code; }
    int status() const noexcept { return m_status; }

private:
    QString m_code;
    int m_status;
};

/// The user signed out, or a new session began, while an answer of the server
/// was awaited: the answer belongs to a session that is gone and was not kept.
class QUILLMAR_EXPORT SessionEnded : public Failure {
public:
    SessionEnded() : Failure(QStringLiteral("Vous vous êtes déconnecté entre-temps.")) {}
};

/// A download or installation of an update failed; the message is the text
/// the update dialog shows.
class QUILLMAR_EXPORT UpdateFailure : public Failure {
public:
    using Failure::Failure;
};

} // namespace quillmar
