#pragma once

#include "db.h"
#include "faults.h"
#include "http.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace httplib {
class Server;
struct Response;
struct MultipartFormData;
} // namespace httplib

namespace quillmar::server {

class Es256Signer;

/// Start-up options (see main.cpp for the command line).
struct Options {
    QString dbPath;
    QString host = QStringLiteral("127.0.0.1");
    /// Scheme, host and port that clients use; URLs in answers start with it.
    /// Empty: the listening address (`url()`).
    QString publicUrl;
    int port = 0;
    bool demo = false;
    quint64 seed = 1;
    QDate demoDate; ///< "today" of the demo data; the real date when invalid
    /// Years of activity of the demo agency at 3000 contracts a year (0: the
    /// small demo, 1500 contracts over three years).
    int demoYears = 0;
    /// The demo's contracts over those years instead (0: by the years).
    int demoContracts = 0;
    QString tlsCert;
    QString tlsKey;
    QString controlToken; ///< empty: the control API refuses everything
    qint64 tokenTtl = 3600;
    qint64 maxBody = 64 * 1024 * 1024;
    QString filesDir; ///< uploaded files; default: the database path + ".files"
    QString updateSigningKey;
    QString updatePackage;
    QString updateVersion;
    QStringList updateNotes;
    int threads = 16;
    qint64 headTimeoutMs = 10000;    ///< a request's head must arrive within this
    qint64 requestTimeoutMs = 60000; ///< a request must be read and answered within this
    int connectionsPerAddress = 0;   ///< open connections of one client address; 0: the threads but four
};

/// A request body as read: the bytes, or the parts of a multipart body.
struct RequestBody {
    std::string raw;
    std::vector<httplib::MultipartFormData> parts;
};

/// The update that "/desktop/version.php" offers (none when `version` is empty).
struct UpdateOffer {
    QString version;
    QString url;       ///< absolute, or a path on this server ("/downloads/…")
    QString sha256;
    qint64 size = 0;
    QStringList notes;
    QString packagePath; ///< file served under /downloads/ when set
    QString audience = QStringLiteral("quillmar-desktop-update");
    qint64 expiresIn = 86400; ///< seconds from the answer; 0: no "exp"
    qint64 notBeforeIn = 0;   ///< seconds from the answer; 0: no "nbf"
};

/// The stand-in agency server: one HTTP(S) listener, one database, the
/// endpoint table, the idempotency store, the fault control.
class AgencyServer {
public:
    explicit AgencyServer(Options options);
    ~AgencyServer();

    /// Binds the listener; returns the port, or -1.
    int bind();
    /// The listening address ("http://127.0.0.1:PORT").
    QString url() const;
    /// The address clients use: `Options::publicUrl`, else `url()`.
    QString baseUrl() const;
    /// Serves until `stop`. Returns false when the listener failed.
    bool run();
    /// Stops serving (safe from another thread).
    void stop();

    /// Seeds the demo agency when the database has none, otherwise gives the
    /// demo account a new password. Returns the sign-in (e-mail, password).
    std::pair<QString, QString> prepareDemo();

    Db& db() { return *m_db; }
    Faults& faults() { return m_faults; }
    Router& router() { return m_router; }
    const Options& options() const { return m_options; }
    QString filesDir() const { return m_filesDir; }
    bool tls() const { return !m_options.tlsCert.isEmpty(); }

    UpdateOffer updateOffer() const;
    void setUpdateOffer(const UpdateOffer& offer);
    const Es256Signer* signer() const { return m_signer.get(); }
    /// The one folder update packages are served from.
    QString updateDir() const { return m_updateDir; }

private:
    void handle(const httplib::Request& req, const RequestBody& body, httplib::Response& res);
    void handleApi(const httplib::Request& req, const RequestBody& body, httplib::Response& res);
    void handleControl(const httplib::Request& req, const RequestBody& body, httplib::Response& res);
    Reply runRoute(const Router::Route& route, Call& call);
    void send(httplib::Response& res, const Reply& reply);

    Options m_options;
    std::unique_ptr<Db> m_db;
    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<Es256Signer> m_signer;
    Faults m_faults;
    Router m_router;
    Router m_control;
    QString m_filesDir;
    QString m_updateDir;
    int m_port = -1;
    mutable std::mutex m_updateMutex;
    UpdateOffer m_update;
};

void applySchema(Db& db);
void applyFinanceSchema(Db& db);
/// Demo expenses, invoices and quotes of an agency (the same for the same seed and day).
void seedFinance(Db& db, qint64 agencyId, quint64 seed, const QDate& today);
void applyCarSchema(Db& db);

// Endpoint groups, each in its own file.
void addAuthRoutes(Router& r);
void addListRoutes(Router& r);
void addContractRoutes(Router& r);
void addCashRoutes(Router& r);
void addFleetRoutes(Router& r);
void addBookingRoutes(Router& r); ///< also its table (`applyBookingSchema`) and demo rows (`seedBookings`)
void applyBookingSchema(Db& db);
void seedBookings(Db& db, qint64 agencyId, const QDate& today);
void addCarRoutes(Router& r);
void addUpdateRoutes(Router& r);
void addReportRoutes(Router& r);
void addFinanceRoutes(Router& r);
void addControlRoutes(Router& r);
/// The identity-document reader and its control call.
void addScanRoutes(Router& api, Router& control);

} // namespace quillmar::server
