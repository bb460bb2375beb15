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

} // namespace quillmar
