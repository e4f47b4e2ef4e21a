#pragma once
// Base64 (RFC 4648) in the two spellings the program writes: the standard one for file bytes on the
// call channel, the URL- and file-name-safe one without padding for the sign-in's PKCE values.

#include <cstdint>
#include <span>
#include <string>

namespace util {

enum class Base64Alphabet {
    Standard,  // "+" and "/" for the values 62 and 63
    Url,       // "-" and "_" in their place, safe in addresses and file names
};

enum class Base64Padding {
    Padded,    // "=" fills the last group to four characters
    Unpadded,  // the last group ends with its last character
};

/// `bytes` in Base64 with the given alphabet and padding.
std::string encode_base64(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet, Base64Padding padding);

}  // namespace util
