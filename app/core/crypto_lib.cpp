/*
 * Loads OpenSSL's crypto library by name at first use and resolves every function listed in
 * QUILLMAR_CRYPTO_FUNCTIONS into a CryptoLib of pointers. get caches the result in a
 * function-local static, so loading happens once.
 */
#include "crypto_lib.h"

#include <QLibrary>
#include <memory>

namespace quillmar {

namespace {

std::unique_ptr<CryptoLib> load()
{
#ifdef Q_OS_WIN
    QLibrary lib(QStringLiteral("libcrypto-3-x64"));
#else
    QLibrary lib(QStringLiteral("crypto"), 3);
#endif
    // Kept loaded for the life of the process (a QLibrary does not unload on destruction).
    if (!lib.load())
        return nullptr;
    auto out = std::make_unique<CryptoLib>();
    // If any single symbol is missing, the whole library is reported as unavailable, so callers
    // never meet a null function pointer.
    bool complete = true;
#define QUILLMAR_CRYPTO_RESOLVE(name)                                                                                  \
    out->name = reinterpret_cast<decltype(out->name)>(lib.resolve(#name));                                             \
    complete = complete && out->name != nullptr;
    QUILLMAR_CRYPTO_FUNCTIONS(QUILLMAR_CRYPTO_RESOLVE)
#undef QUILLMAR_CRYPTO_RESOLVE
    return complete ? std::move(out) : nullptr;
}

} // namespace

const CryptoLib* CryptoLib::get()
{
    static const std::unique_ptr<CryptoLib> lib = load();
    return lib.get();
}

} // namespace quillmar
