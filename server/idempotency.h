#pragma once

#include "http.h"

namespace quillmar::server {

class Db;

/// The idempotency store: one row per (agency, "X-Idempotency-Key"), holding
/// a digest of the request and, once it is done, the answer given.
namespace idempotency {

enum class Claim {
    New,        ///< the key is now ours, state "processing"
    InProgress, ///< another request with the key is being processed
    Replay,     ///< done before with the same request: `stored` holds the answer
    Mismatch,   ///< done or running with a different request
};

/// Accepted keys: 1 to 128 characters among letters, digits and "-_.:".
bool validKey(const QString& key);
/// The key of a request, read from its head as received (`head`: request line
/// and header lines): none without the header; 400 "invalid_idempotency_key"
/// when it is sent twice, empty, padded or with any byte outside `validKey`.
std::optional<QString> keyOf(const std::string& head);
/// Digest of what makes a request the same request: method, path with query,
/// and the parsed body (JSON/form fields in key order; multipart fields and
/// each file's name and content digest), so that a resend built anew — with a
/// new multipart boundary — still matches.
QString requestHash(const Call& call);
Claim claim(Db& db, qint64 agencyId, const QString& key, const QString& hash, Reply* stored);
/// Stores the answer of the key's first sending. Call inside the operation's transaction.
void complete(Db& db, qint64 agencyId, const QString& key, const Reply& reply);
/// Frees the key after a failure that applied nothing and may pass on a resend.
void release(Db& db, qint64 agencyId, const QString& key);

} // namespace idempotency
} // namespace quillmar::server
