/*
 * Turns random bytes into URL-safe text and hashes the verifier's text into its challenge.
 * new_pkce draws three times through the one RandomFill it is given and stops at the first failed
 * draw, so a caller gets either a full set or nothing. The values share no bytes, as each comes
 * from its own fill.
 */
#include "pkce.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <vector>

namespace cloud {

bool system_random_fill(unsigned char* out, std::size_t count) {
    // RAND_bytes takes its count as an int, so a larger size would be narrowed to a wrong one by
    // the cast below.
    if (count > static_cast<std::size_t>(INT_MAX)) return false;
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Rounds up to whole characters: 32 bytes give (128 + 2) / 3 = 43, 18 bytes give 74 / 3 = 24.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t bits = 0;
    int pending = 0;  // bits in `bits` not yet written
    for (std::uint8_t byte : bytes) {
        bits = (bits << 8) | byte;
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out.push_back(kAlphabet[(bits >> pending) & 0x3f]);
        }
    }
    // The last 2 or 4 bits are filled up with zeros on the right. 32 bytes are 256 bits: 42
    // characters of 6 bits, then one holding the remaining 4.
    if (pending > 0) out.push_back(kAlphabet[(bits << (6 - pending)) & 0x3f]);
    return out;
}

std::string pkce_challenge(const std::string& verifier) {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return base64url_encode(std::span<const std::uint8_t>(digest, length));
}

std::optional<std::string> random_urlsafe(std::size_t count, RandomFill fill) {
    std::vector<std::uint8_t> bytes(count);
    if (!fill(bytes.data(), bytes.size())) return std::nullopt;
    return base64url_encode(bytes);
}

std::optional<PkceParams> new_pkce(RandomFill fill) {
    auto verifier = random_urlsafe(32, fill);
    if (!verifier) return std::nullopt;
    auto state = random_urlsafe(18, fill);
    if (!state) return std::nullopt;
    auto nonce = random_urlsafe(18, fill);
    if (!nonce) return std::nullopt;
    PkceParams params;
    // The challenge has to be taken before the next line moves the verifier's text away.
    params.code_challenge = pkce_challenge(*verifier);
    params.code_verifier = std::move(*verifier);
    params.state = std::move(*state);
    params.nonce = std::move(*nonce);
    return params;
}

}  // namespace cloud
