#pragma once

#include <QByteArray>

#include "quillmar_export.h"

namespace quillmar {

/// How `pbkdf2HmacSha256` computes SHA-256.
enum class Sha256Engine {
    /// The processor's SHA instructions when it has them (x86-64 processors
    /// since about 2017), else OpenSSL's crypto library.
    Fastest,
    /// OpenSSL's crypto library, loaded at its first use.
    Library,
};

/// True when this processor has the SHA instructions `Sha256Engine::Fastest` uses.
QUILLMAR_EXPORT bool hasShaInstructions();

/// PBKDF2 with HMAC-SHA256 (RFC 8018), one 32-byte block: what the store's
/// cipher derives its page key with. Empty when `engine` cannot be used (the
/// crypto library missing), or for fewer than one round.
QUILLMAR_EXPORT QByteArray pbkdf2HmacSha256(const QByteArray& passphrase, const QByteArray& salt, int rounds,
                                            Sha256Engine engine = Sha256Engine::Fastest);

} // namespace quillmar
