#pragma once
// How large an answer of each kind may be. A service answer is read into memory, so a body past
// its kind's limit ends the transfer at once and fails as a network failure: a broken or hostile
// service costs at most one limit's worth of memory, never what it chooses to send.

#include <cstddef>

namespace cloud {

/// One JSON record: a token, a discovery document, a profile, a sign-in reply, a quota, an
/// acknowledgement, a release.
inline constexpr std::size_t kRecordAnswerBytes = 4u << 20;
/// The document listing: some 100,000 entries of a few hundred bytes each.
inline constexpr std::size_t kListingAnswerBytes = 64u << 20;
/// One document with its text and image list: the largest text the program takes, escaped as JSON.
inline constexpr std::size_t kDocumentAnswerBytes = 64u << 20;
/// One image's bytes, downloaded or uploaded.
inline constexpr std::size_t kImageBytes = 32u << 20;
/// The release notes the program keeps of a release record.
inline constexpr std::size_t kReleaseNotesBytes = 64u << 10;

}  // namespace cloud
