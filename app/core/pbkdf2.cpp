/*
 * Derives a 32-byte key with PBKDF2-HMAC-SHA256, computing only the first output block (block
 * index 1). pbkdf2HmacSha256 picks the engine: when Fastest is asked on an x86-64 CPU that reports
 * the SHA extensions, a local SHA-256 built on those instructions; otherwise the crypto library's
 * SHA-256 functions. Both engines hash the key's inner and outer pad blocks once and copy those
 * midway states for every HMAC, then XOR the round digests U1…Un. The instruction engine also
 * keeps each round's digest in SSE registers, since every later round is exactly one compression
 * per hash.
 */
#include "pbkdf2.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "crypto_lib.h"

#if defined(Q_PROCESSOR_X86_64)
// The instruction engine exists only when compiling for x86-64; elsewhere only the library engine
// is built.
#define QUILLMAR_SHA_INSTRUCTIONS 1
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#define QUILLMAR_SHA_TARGET
#define QUILLMAR_SHA_INLINE __forceinline
#else
#include <cpuid.h>
// GCC and Clang need the sha and sse4.1 targets on each function using these intrinsics; such code
// is still reached only after the runtime check in hasShaInstructions.
#define QUILLMAR_SHA_TARGET __attribute__((target("sha,sse4.1")))
#define QUILLMAR_SHA_INLINE __attribute__((target("sha,sse4.1"), always_inline)) inline
#endif
#endif

namespace quillmar {

namespace {

constexpr int kBlock = 64;
constexpr int kDigest = 32;

/// The library's PBKDF2-HMAC-SHA256, through its SHA-256 calls.
QByteArray pbkdf2WithLibrary(const QByteArray& passphrase, const QByteArray& salt, int rounds)
{
    const CryptoLib* c = CryptoLib::get();
    // Without the library this engine, and so the whole call, returns an empty array.
    if (!c)
        return {};
    unsigned char key[SHA256_CBLOCK] = {};
    // A passphrase longer than one block is replaced by its SHA-256 digest, zero-padded; a shorter
    // one is zero-padded as is, as HMAC requires.
    if (passphrase.size() > SHA256_CBLOCK)
        c->SHA256(reinterpret_cast<const unsigned char*>(passphrase.constData()), size_t(passphrase.size()), key);
    else
        std::memcpy(key, passphrase.constData(), size_t(passphrase.size()));
    unsigned char ipad[SHA256_CBLOCK], opad[SHA256_CBLOCK];
    for (int i = 0; i < SHA256_CBLOCK; ++i) {
        ipad[i] = key[i] ^ 0x36;
        opad[i] = key[i] ^ 0x5c;
    }
    // inner and outer hold the state after the ipad and opad blocks; each HMAC copies them into
    // ctx instead of rehashing the key.
    SHA256_CTX inner, outer, ctx;
    c->SHA256_Init(&inner);
    c->SHA256_Update(&inner, ipad, sizeof ipad);
    c->SHA256_Init(&outer);
    c->SHA256_Update(&outer, opad, sizeof opad);
    unsigned char u[SHA256_DIGEST_LENGTH], sum[SHA256_DIGEST_LENGTH];
    // PBKDF2 appends the big-endian block index; only block 1 is computed, so the output is one
    // 32-byte digest.
    const unsigned char blockIndex[4] = {0, 0, 0, 1};
    ctx = inner;
    c->SHA256_Update(&ctx, salt.constData(), size_t(salt.size()));
    c->SHA256_Update(&ctx, blockIndex, sizeof blockIndex);
    c->SHA256_Final(u, &ctx);
    ctx = outer;
    c->SHA256_Update(&ctx, u, sizeof u);
    c->SHA256_Final(u, &ctx);
    std::memcpy(sum, u, sizeof u);
    // Round r computes U_r = HMAC(U_{r-1}) and XORs it into sum; with rounds = 1 the loop is
    // skipped and the result is U1.
    for (int round = 1; round < rounds; ++round) {
        ctx = inner;
        c->SHA256_Update(&ctx, u, sizeof u);
        c->SHA256_Final(u, &ctx);
        ctx = outer;
        c->SHA256_Update(&ctx, u, sizeof u);
        c->SHA256_Final(u, &ctx);
        for (size_t i = 0; i < sizeof sum; ++i)
            sum[i] ^= u[i];
    }
    const QByteArray out(reinterpret_cast<const char*>(sum), sizeof sum);
    c->OPENSSL_cleanse(key, sizeof key);
    c->OPENSSL_cleanse(ipad, sizeof ipad);
    c->OPENSSL_cleanse(opad, sizeof opad);
    c->OPENSSL_cleanse(u, sizeof u);
    c->OPENSSL_cleanse(sum, sizeof sum);
    c->OPENSSL_cleanse(&inner, sizeof inner);
    c->OPENSSL_cleanse(&outer, sizeof outer);
    c->OPENSSL_cleanse(&ctx, sizeof ctx);
    return out;
}

/// Clears memory that held key material, in a way the compiler keeps.
void wipe(void* data, size_t size)
{
    // Writing through a volatile pointer keeps the stores from being removed as dead.
    volatile auto* p = static_cast<volatile unsigned char*>(data);
    while (size--)
        *p++ = 0;
}

#ifdef QUILLMAR_SHA_INSTRUCTIONS

using State = std::array<std::uint32_t, 8>;
/// One message block as the sixteen big-endian words SHA-256 reads.
using Words = std::array<std::uint32_t, 16>;

constexpr State kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Round constants, read four at a time by fourRounds; the 16-byte alignment is required by the
// aligned load there.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

/// Four rounds on the message words `w` of `step`, with their constants.
QUILLMAR_SHA_INLINE void fourRounds(__m128i& abef, __m128i& cdgh, __m128i w, int step)
{
    // Adds this step's four constants to the four message words; sha256rnds2 consumes only the
    // lower two sums, so the shuffle brings the upper two down for the second pair of rounds.
    __m128i message = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * step])));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
    message = _mm_shuffle_epi32(message, 0x0E);
    // Two rounds each: `cdgh` holds the new (A, B, E, F) in between, which two
    // rounds on are (C, D, G, H).
    abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
}

/// The next four message words, from those of the last four steps (`a` the oldest).
QUILLMAR_SHA_INLINE __m128i schedule(__m128i a, __m128i b, __m128i c, __m128i d)
{
    // msg1, msg2 and the alignr of the two newest groups compute schedule words W[t..t+3] from
    // W[t-16..t-1].
    const __m128i next = _mm_add_epi32(_mm_sha256msg1_epu32(a, b), _mm_alignr_epi8(d, c, 4));
    return _mm_sha256msg2_epu32(next, d);
}

/// The state as the instructions keep it: (A, B, E, F) and (C, D, G, H).
QUILLMAR_SHA_INLINE void toLanes(const State& state, __m128i& abef, __m128i& cdgh)
{
    // The rounds instruction needs the state words regrouped; fromLanes undoes exactly this
    // regrouping, so the two must stay matched.
    const __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    abef = _mm_alignr_epi8(tmp, cdgh, 8);
    cdgh = _mm_blend_epi16(cdgh, tmp, 0xF0);
}

/// Back in order: (A, B, C, D) and (E, F, G, H), the digest's words.
QUILLMAR_SHA_INLINE void fromLanes(__m128i abef, __m128i cdgh, __m128i& abcd, __m128i& efgh)
{
    const __m128i tmp = _mm_shuffle_epi32(abef, 0x1B);
    cdgh = _mm_shuffle_epi32(cdgh, 0xB1);
    abcd = _mm_blend_epi16(tmp, cdgh, 0xF0);
    efgh = _mm_alignr_epi8(cdgh, tmp, 8);
}

/// One compression of the message words `w0`…`w3` into the state, with the SHA
/// instructions: four rounds a step, the message schedule four words at a time.
QUILLMAR_SHA_INLINE void compressLanes(__m128i& abef, __m128i& cdgh, __m128i w0, __m128i w1, __m128i w2,
                                              __m128i w3)
{
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    fourRounds(abef, cdgh, w0, 0);
    fourRounds(abef, cdgh, w1, 1);
    fourRounds(abef, cdgh, w2, 2);
    fourRounds(abef, cdgh, w3, 3);
    // Twelve more steps of four rounds on freshly scheduled words bring the total to 64; the
    // groups rotate through w0…w3 so schedule always gets the oldest group first.
    for (int step = 4; step < 16; step += 4) {
        w0 = schedule(w0, w1, w2, w3);
        fourRounds(abef, cdgh, w0, step);
        w1 = schedule(w1, w2, w3, w0);
        fourRounds(abef, cdgh, w1, step + 1);
        w2 = schedule(w2, w3, w0, w1);
        fourRounds(abef, cdgh, w2, step + 2);
        w3 = schedule(w3, w0, w1, w2);
        fourRounds(abef, cdgh, w3, step + 3);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
}

/// One compression of `block` into `state`.
QUILLMAR_SHA_TARGET void compress(State& state, const Words& block)
{
    __m128i abef, cdgh;
    toLanes(state, abef, cdgh);
    compressLanes(abef, cdgh, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&block[0])),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(&block[4])),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(&block[8])),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(&block[12])));
    __m128i abcd, efgh;
    fromLanes(abef, cdgh, abcd, efgh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), abcd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), efgh);
}

/// Rounds 2 to `rounds` of PBKDF2: each hashes the last digest after a key
/// block, which is one block (the digest, its padding, 96 bytes in all) from
/// the state the key block left; the digest stays in registers from one to the
/// next. `digest` holds U1 on entry, the XOR of all on return.
QUILLMAR_SHA_TARGET void laterRounds(const State& innerStart, const State& outerStart, State& digest, int rounds)
{
    __m128i innerAbef, innerCdgh, outerAbef, outerCdgh;
    toLanes(innerStart, innerAbef, innerCdgh);
    toLanes(outerStart, outerAbef, outerCdgh);
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&digest[0]));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&digest[4]));
    __m128i sumLow = low, sumHigh = high;
    // The second inner block is always the 32-byte digest, then word 8 carries the 0x80 padding
    // byte, words 9–14 are zero and word 15 holds the bit length of 64 + 32 = 96 bytes, 768;
    // _mm_set_epi32 lists lanes highest first.
    const __m128i padding = _mm_set_epi32(0, 0, 0, int(0x80000000u));
    const __m128i length = _mm_set_epi32((kBlock + kDigest) * 8, 0, 0, 0);
    for (int round = 1; round < rounds; ++round) {
        // Each round compresses the previous digest from the saved inner state, then the inner
        // digest from the saved outer state; fromLanes yields words in digest order, directly the
        // next message words.
        __m128i abef = innerAbef, cdgh = innerCdgh;
        compressLanes(abef, cdgh, low, high, padding, length);
        fromLanes(abef, cdgh, low, high);
        abef = outerAbef;
        cdgh = outerCdgh;
        compressLanes(abef, cdgh, low, high, padding, length);
        fromLanes(abef, cdgh, low, high);
        sumLow = _mm_xor_si128(sumLow, low);
        sumHigh = _mm_xor_si128(sumHigh, high);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&digest[0]), sumLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&digest[4]), sumHigh);
}

/// SHA-256 over bytes, on `compress`.
class Sha256 {
public:
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        m_length += size;
        while (size > 0) {
            // Fills the buffer up to one block; each full block is compressed at once, so m_used
            // stays below 64 between calls.
            const size_t take = std::min(size, size_t(kBlock) - m_used);
            std::memcpy(m_buffer + m_used, bytes, take);
            m_used += take;
            bytes += take;
            size -= take;
            if (m_used == size_t(kBlock)) {
                compressBuffer();
                m_used = 0;
            }
        }
    }
    /// The digest, as the state's words (the digest's bytes, big-endian).
    State finish()
    {
        const std::uint64_t bits = std::uint64_t(m_length) * 8;
        const unsigned char one = 0x80;
        const unsigned char zero[kBlock] = {};
        add(&one, 1);
        // Pads so that 8 bytes remain before a block boundary: with 20 bytes used after the 0x80
        // byte, 36 zeros are added; with 60, 60 zeros reach 120 and the length ends a second
        // block.
        add(zero, (m_used <= size_t(kBlock - 8) ? size_t(kBlock - 8) : size_t(2 * kBlock - 8)) - m_used);
        unsigned char length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        add(length, sizeof length);
        return m_state;
    }
    // Valid as a midway state only when m_used is 0, as after the exactly one-block pad that inner
    // and outer receive; m_length is not reset, so each object is finished once.
    const State& state() const { return m_state; }
    ~Sha256() { wipe(m_buffer, sizeof m_buffer); wipe(m_state.data(), sizeof m_state); }

private:
    void compressBuffer()
    {
        Words words;
        for (int i = 0; i < 16; ++i)
            words[size_t(i)] = std::uint32_t(m_buffer[4 * i]) << 24 | std::uint32_t(m_buffer[4 * i + 1]) << 16
                | std::uint32_t(m_buffer[4 * i + 2]) << 8 | std::uint32_t(m_buffer[4 * i + 3]);
        compress(m_state, words);
        wipe(words.data(), sizeof words);
    }

    State m_state = kInitial;
    unsigned char m_buffer[kBlock] = {};
    size_t m_used = 0;
    size_t m_length = 0;
};

void bytesOf(const State& state, unsigned char* out)
{
    for (size_t i = 0; i < state.size(); ++i)
        for (int b = 0; b < 4; ++b)
            out[4 * i + size_t(b)] = static_cast<unsigned char>(state[i] >> (24 - 8 * b));
}

QByteArray pbkdf2WithInstructions(const QByteArray& passphrase, const QByteArray& salt, int rounds)
{
    unsigned char key[kBlock] = {};
    if (passphrase.size() > kBlock) {
        Sha256 hash;
        hash.add(passphrase.constData(), size_t(passphrase.size()));
        bytesOf(hash.finish(), key);
    } else {
        std::memcpy(key, passphrase.constData(), size_t(passphrase.size()));
    }
    unsigned char pad[kBlock];
    Sha256 inner, outer;
    for (int i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    // Each pad is exactly one block, so inner and outer end with an empty buffer and state() is
    // the midway state laterRounds starts from.
    inner.add(pad, sizeof pad);
    for (int i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    outer.add(pad, sizeof pad);
    wipe(key, sizeof key);
    wipe(pad, sizeof pad);

    // U1 = HMAC(salt ‖ block index 1).
    unsigned char u[kDigest];
    {
        Sha256 first = inner;
        const unsigned char blockIndex[4] = {0, 0, 0, 1};
        first.add(salt.constData(), size_t(salt.size()));
        first.add(blockIndex, sizeof blockIndex);
        bytesOf(first.finish(), u);
        Sha256 second = outer;
        second.add(u, sizeof u);
        bytesOf(second.finish(), u);
    }

    State sum{};
    // U1 as big-endian words, the layout laterRounds reads and XORs into.
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = std::uint32_t(u[4 * i]) << 24 | std::uint32_t(u[4 * i + 1]) << 16 | std::uint32_t(u[4 * i + 2]) << 8
            | std::uint32_t(u[4 * i + 3]);
    laterRounds(inner.state(), outer.state(), sum, rounds);
    unsigned char out[kDigest];
    bytesOf(sum, out);
    const QByteArray result(reinterpret_cast<const char*>(out), sizeof out);
    wipe(out, sizeof out);
    wipe(u, sizeof u);
    wipe(sum.data(), sizeof sum);
    return result;
}

bool detectShaInstructions()
{
#if defined(_MSC_VER)
    // Leaf 0 gives the highest supported leaf in EAX; leaf 7 is queried only when it exists.
    int regs[4] = {};
    __cpuid(regs, 0);
    if (regs[0] < 7)
        return false;
    __cpuid(regs, 1);
    // SSE4.1 is bit 19 and SSSE3 bit 9 of ECX in leaf 1; SHA is bit 29 of EBX in leaf 7, subleaf
    // 0.
    const bool sse41 = (regs[2] & (1 << 19)) != 0, ssse3 = (regs[2] & (1 << 9)) != 0;
    __cpuidex(regs, 7, 0);
    return sse41 && ssse3 && (regs[1] & (1 << 29)) != 0;
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool sse41 = (c & bit_SSE4_1) != 0, ssse3 = (c & bit_SSSE3) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return sse41 && ssse3 && (b & (1u << 29)) != 0;
#endif
}

#endif

} // namespace

bool hasShaInstructions()
{
#ifdef QUILLMAR_SHA_INSTRUCTIONS
    // Detected once; C++ initialises the static only once even with concurrent callers.
    static const bool has = detectShaInstructions();
    return has;
#else
    return false;
#endif
}

QByteArray pbkdf2HmacSha256(const QByteArray& passphrase, const QByteArray& salt, int rounds, Sha256Engine engine)
{
    // Zero or negative rounds give an empty array instead of a key.
    if (rounds < 1)
        return {};
#ifdef QUILLMAR_SHA_INSTRUCTIONS
    // Any engine other than Fastest, or a CPU without the instructions, goes to the library.
    if (engine == Sha256Engine::Fastest && hasShaInstructions())
        return pbkdf2WithInstructions(passphrase, salt, rounds);
#endif
    return pbkdf2WithLibrary(passphrase, salt, rounds);
}

} // namespace quillmar
