#pragma once
// One authorisation attempt's unguessable values: a PKCE verifier with its S256 challenge
// (RFC 7636), the state that ties the answer to the request, and the OpenID Connect nonce.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cloud {

struct PkceParams {
    std::string code_verifier;   // 43 characters
    std::string code_challenge;  // 43 characters: base64url of SHA-256 of the verifier
    std::string state;           // 24 characters
    std::string nonce;           // 24 characters
};

/// What an attempt that could not get its random values fails with (as `Network`).
inline constexpr const char* kRandomUnavailable = "无法生成安全随机数";

/// The challenge method that goes with `PkceParams::code_challenge`.
inline constexpr const char* kPkceMethod = "S256";

/// Fills the buffer with cryptographically secure random bytes; false when the source failed.
using RandomFill = bool (*)(unsigned char* out, std::size_t count);

/// The process's secure generator (OpenSSL's, seeded and reseeded from the operating system).
bool system_random_fill(unsigned char* out, std::size_t count);

/// base64url of SHA-256 of the verifier's ASCII text.
std::string pkce_challenge(const std::string& verifier);

/// base64url of `count` fresh random bytes, or none when the random source failed: a weak value
/// is never made up in its place.
std::optional<std::string> random_urlsafe(std::size_t count, RandomFill fill = system_random_fill);

/// A fresh set of values for one attempt, or none when the random source failed; the attempt
/// then cannot go on.
std::optional<PkceParams> new_pkce(RandomFill fill = system_random_fill);

}  // namespace cloud
