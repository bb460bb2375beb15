#pragma once

// The low-level SHA-256 calls the store's key derivation makes.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

namespace quillmar {

// The functions of OpenSSL's crypto library the program calls.
#define QUILLMAR_CRYPTO_FUNCTIONS(X)                                                                                   \
    X(SHA256_Init)                                                                                                     \
    X(SHA256_Update)                                                                                                   \
    X(SHA256_Final)                                                                                                    \
    X(SHA256)                                                                                                          \
    X(OPENSSL_cleanse)                                                                                                 \
    X(CRYPTO_free)                                                                                                     \
    X(BIO_new_mem_buf)                                                                                                 \
    X(BIO_free)                                                                                                        \
    X(PEM_read_bio_PUBKEY)                                                                                             \
    X(EVP_PKEY_get_base_id)                                                                                            \
    X(EVP_PKEY_get_group_name)                                                                                         \
    X(EVP_PKEY_free)                                                                                                   \
    X(EVP_MD_CTX_new)                                                                                                  \
    X(EVP_MD_CTX_free)                                                                                                 \
    X(EVP_sha256)                                                                                                      \
    X(EVP_DigestInit_ex)                                                                                               \
    X(EVP_DigestUpdate)                                                                                                \
    X(EVP_DigestFinal_ex)                                                                                              \
    X(EVP_DigestVerifyInit)                                                                                            \
    X(EVP_DigestVerify)                                                                                                \
    X(ECDSA_SIG_new)                                                                                                   \
    X(ECDSA_SIG_free)                                                                                                  \
    X(ECDSA_SIG_set0)                                                                                                  \
    X(i2d_ECDSA_SIG)                                                                                                   \
    X(BN_bin2bn)                                                                                                       \
    X(BN_free)

/// OpenSSL's crypto library, loaded at its first use rather than with the
/// program: loading it costs the start-up several milliseconds, and only the
/// store's key derivation (on a thread of its own) and the update check use it.
struct CryptoLib {
#define QUILLMAR_CRYPTO_POINTER(name) decltype(&::name) name = nullptr;
    QUILLMAR_CRYPTO_FUNCTIONS(QUILLMAR_CRYPTO_POINTER)
#undef QUILLMAR_CRYPTO_POINTER

    /// The library with all its functions, loaded once from any thread; null
    /// when it cannot be loaded (the callers then do without it).
    static const CryptoLib* get();
};

} // namespace quillmar
