#include "pkce.hpp"

#include "util/base64.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <span>
#include <vector>

namespace cloud {

bool system_random_fill(unsigned char* out, std::size_t count) {
    // RAND_bytes takes its count as an int, so a larger size would be narrowed to a wrong one by
    // the cast below.
    if (count > static_cast<std::size_t>(INT_MAX)) return false;
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

namespace {

std::string base64url(std::span<const std::uint8_t> bytes) {
    return util::encode_base64(bytes, util::Base64Alphabet::Url, util::Base64Padding::Unpadded);
}

}  // namespace

std::string pkce_challenge(const std::string& verifier) {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return base64url(std::span<const std::uint8_t>(digest, length));
}

std::optional<std::string> random_urlsafe(std::size_t count, RandomFill fill) {
    std::vector<std::uint8_t> bytes(count);
    if (!fill(bytes.data(), bytes.size())) return std::nullopt;
    return base64url(bytes);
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
