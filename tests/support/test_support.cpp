/*
 * Helpers shared by the test executables: they find the build and source folders from environment
 * variables, pump the Qt event loop until a condition holds or a deadline passes, run a coroutine
 * to its end, run an external program to completion, and make a throwaway certificate authority
 * with the openssl tool. waitUntil is the base of the coroutine helpers: await starts the
 * coroutine, then polls its finished flag through waitUntil, and awaitVoid goes through await.
 * runProcess runs the openssl steps one after another, each one reading the files the step before
 * it wrote.
 */
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace quillmar::test {

QString binDir()
{
    const QString env = qEnvironmentVariable("QUILLMAR_BIN_DIR");
    // An empty variable counts as unset, so the tests fall back to the folder of the running test
    // executable.
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QString sourceDir()
{
    // No fallback here: callers get an empty string when the variable is not set.
    return qEnvironmentVariable("QUILLMAR_SOURCE_DIR");
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        // On expiry done() is asked once more, so a condition that became true during the last
        // slice of event processing still counts as met.
        if (deadline.hasExpired())
            return done();
        // Each slice handles events for at most 20 ms. Deferred deletes are then sent by hand so
        // that objects scheduled with deleteLater, such as a closed dialog, are really gone while
        // a test polls for them. The 1 ms sleep keeps the loop from spinning when nothing is
        // pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void awaitVoid(QCoro::Task<> task, std::chrono::milliseconds timeout)
{
    // The void task is wrapped in one that yields a dummy 0 so the single await template can drive
    // it; exceptions thrown by the task still come back through await's rethrow.
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    };
    await(wrap(std::move(task)), timeout);
}

ProcessResult runProcess(const QString& program, const QStringList& args, const QString& workDir,
                         const QStringList& extraEnv, std::chrono::milliseconds timeout)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnv) {
        // Each entry is split at its first '=', so a value may itself contain '='. "LANG=C" sets
        // LANG to C, and a bare "LANG" removes it from the inherited environment.
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            env.remove(entry);
        else
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    ProcessResult r;
    // A program that cannot start returns with exitCode -1, crashed false and the start error in
    // err.
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    // On timeout the process is killed and given 5 s to end. crashed stays true even when the exit
    // status read afterwards looks normal.
    if (!p.waitForFinished(int(timeout.count()))) {
        p.kill();
        p.waitForFinished(5000);
        r.crashed = true;
    }
    r.exitCode = p.exitCode();
    r.crashed = r.crashed || p.exitStatus() != QProcess::NormalExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool fileContains(const QString& path, const QByteArray& needle)
{
    QFile f(path);
    // A missing or unreadable file counts as not containing the needle.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.readAll().contains(needle);
}

/// A test certificate authority and a server certificate it signed for
/// 127.0.0.1, made with the openssl tool in `dir`. False when the tool is missing.
bool makeTestCertificates(const QString& dir)
{
    // A missing tool returns false without recording a failure, so callers can skip. A failing
    // step below does record one.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return false;
    QFile ext(dir + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The three steps are a self-signed CA, then a key and signing request for the server, then
    // the CA signing that request with ext.cnf. All of them use file names relative to `dir`,
    // which runProcess uses as the working folder, so each step finds the previous step's output.
    const QList<QStringList> steps{
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"), ec,
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Test agency CA")},
        {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"), ec, QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"), QStringLiteral("-CA"),
         QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
         QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-extfile"), QStringLiteral("ext.cnf")},
    };
    for (const QStringList& args : steps) {
        // The first step that fails stops the sequence, and its stderr goes into the test failure
        // message.
        const ProcessResult r = runProcess(QStringLiteral("openssl"), args, dir);
        if (r.exitCode != 0 || r.crashed) {
            ADD_FAILURE() << "openssl " << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
            return false;
        }
    }
    return true;
}

} // namespace quillmar::test
