#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

#include <QStringList>
#include <ostream>

// Readable values in GoogleTest's failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace quillmar::test {

/// Folder of the build's programs and libraries (build/bin).
QString binDir();
/// The repository's root folder.
QString sourceDir();

/// Runs the event loop until `done()` is true or `timeout` passes; returns done().
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Runs a coroutine to completion on the event loop and returns its value
/// (rethrowing its exception). Bounded by `timeout`.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& v, std::exception_ptr& e, bool& f) -> QCoro::Task<> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        f = true;
    };
    runner(std::move(task), value, error, finished);
    if (!waitUntil([&] { return finished; }, timeout))
        throw std::runtime_error("coroutine did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void awaitVoid(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct ProcessResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

/// Runs a program to its end (bounded by `timeout`) with extra environment entries.
ProcessResult runProcess(const QString& program, const QStringList& args, const QString& workDir = {},
                         const QStringList& extraEnv = {}, std::chrono::milliseconds timeout = std::chrono::seconds(60));

/// A test certificate authority ("ca.pem") and a server certificate it signed
/// for 127.0.0.1 ("server.pem", "server.key"), made with the openssl tool in
/// `dir`. False when the tool is missing.
bool makeTestCertificates(const QString& dir);

/// True when `needle` occurs anywhere in the file's bytes.
bool fileContains(const QString& path, const QByteArray& needle);

} // namespace quillmar::test
