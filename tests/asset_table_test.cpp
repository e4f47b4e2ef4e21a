/*
 * Checks the web files packed into the program and the settings built around them. Most asset
 * tests read the embedded table: path resolution, the entry page, shared storage, script hashes
 * and the release of packed pages after unpacking. One builds a small table of its own to damage
 * it. The policy tests follow a sign-in origin from its configured text into the frame-src
 * directive and the app configuration, and then test which addresses belong to it.
 */
#include "config/app_config.hpp"
#include "config/asset_table.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <brotli/encode.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

// The two symbols mark the first packed byte and the place just past the last one. C linkage keeps
// their names unmangled so that they match the symbols of the embedded data.
extern "C" const std::uint8_t zuvra_asset_blob[];
extern "C" const std::uint8_t zuvra_asset_blob_end[];

namespace {

const config::AssetTable& table() { return config::AssetTable::embedded(); }

// Builds the quoted form in which a content security policy lists a hash. The 32 digest bytes
// become 44 Base64 characters and a terminating zero, which fit in the 64-byte buffer.
std::string hash_source(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    unsigned char b64[64] = {};
    EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

// A missing file gives an empty string, so a search for expected text fails as an ordinary
// expectation.
std::string text_of(std::string_view key) {
    auto bytes = table().get(key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(EmbeddedAssets, UnknownPathsFallBackToTheEntryPage) {
    // A path that names a stored file resolves to itself. Everything else here, even one ending in
    // .js, gets the entry page, so resolving never shows that a file is missing.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "/index.html"}, {"/", "/index.html"},       {"/index", "/index.html"},
        {"/settings", "/index.html"},   {"/no/such/file.js", "/index.html"},
        {"/site.webmanifest", "/site.webmanifest"},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(table().resolve(path), key) << path;
}

TEST(EmbeddedAssets, EntryPageManifestAndIcons) {
    std::string page = text_of("/index.html");
    EXPECT_NE(page.find("<title>Zuvra Markdown 全能编辑器</title>"), std::string::npos);
    EXPECT_NE(page.find("id=\"root\""), std::string::npos);
    // Compared byte for byte: a change of spacing or order in the page's style fails here.
    EXPECT_NE(page.find("html,body{background:#1b1e23;height:100%;margin:0}@media (prefers-color-scheme:light)"
                        "{html,body{background:#fff}}"),
              std::string::npos);
    // Matches the bare tag; a script tag with attributes, such as src, is not counted.
    EXPECT_EQ(page.find("<script>"), std::string::npos) << "the entry page holds no inline script";
    EXPECT_NE(text_of("/site.webmanifest").find("\"short_name\": \"ZuvraMarkdown\""), std::string::npos);

    for (const char* icon : {"/favicon.ico", "/favicon-16x16.png", "/favicon-32x32.png", "/apple-touch-icon.png",
                             "/android-chrome-192x192.png", "/android-chrome-512x512.png", "/icon-32.png",
                             "/icon-256.png"}) {
        EXPECT_TRUE(table().find(icon)) << icon;
    }
    EXPECT_EQ(table().get("/icon-32.png"), table().get("/favicon-32x32.png"));
    // Equal contents could still be stored twice, so the offsets are compared as well.
    EXPECT_EQ(table().find("/icon-32.png")->offset, table().find("/favicon-32x32.png")->offset)
        << "identical files share one stored value";
}

TEST(EmbeddedAssets, EveryScriptHashMatchesItsBytesAndReachesThePolicy) {
    auto hashes = table().script_hashes("/index.html");
    // The hashes go into script-src while style-src is exempt; the expectations below check both
    // halves.
    std::string policy = config::policy_with_script_sources(config::release_policy("https://account.zuvra.com"), hashes,
                                                            std::vector<std::string>{"style-src"});
    int scripts = 0;
    for (const auto& entry : table().entries()) {
        if (!entry.key.ends_with(".js")) continue;
        ++scripts;
        std::string source = hash_source(table().unpack(entry));
        // 8 characters of opening quote and "sha256-", 44 of Base64 and the closing quote make 53.
        EXPECT_EQ(source.size(), 53u);
        EXPECT_NE(std::find(hashes.begin(), hashes.end(), source), hashes.end()) << entry.key;
        EXPECT_NE(policy.find(source), std::string::npos) << entry.key;
    }
    EXPECT_GT(scripts, 0);
    // Every script's hash was found in the list, so equal counts also rule out hashes that belong
    // to no script, provided no two scripts have the same bytes.
    EXPECT_EQ(std::size_t(scripts), hashes.size());
    // The semicolons on both sides show that nothing was added to the directive.
    EXPECT_NE(policy.find("; style-src 'self' 'unsafe-inline'; "), std::string::npos);
    // Equal positions mean that the first script-src goes straight from 'self' to a hash. The loop
    // above has already shown that hashes are present.
    EXPECT_EQ(policy.find("script-src 'self' 'sha256-"), policy.find("script-src"));
}

/// How many pages of [begin, end) this process has mapped (the present bit of /proc/self/pagemap).
std::size_t mapped_pages(const std::uint8_t* begin, const std::uint8_t* end) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    int fd = ::open("/proc/self/pagemap", O_RDONLY);
    // A failed open answers the largest value, not 0, so that it cannot pass for "nothing mapped".
    if (fd < 0) return SIZE_MAX;
    std::size_t mapped = 0;
    // Needs a range that is not empty. Using end - 1 leaves out the page after an aligned end:
    // 0x1000 to 0x3000 with 4096-byte pages covers pages 1 and 2.
    for (auto at = std::uintptr_t(begin) / page; at <= (std::uintptr_t(end) - 1) / page; ++at) {
        std::uint64_t entry = 0;
        // The file holds one 8-byte entry for each virtual page, in order, so page 5 is read at
        // offset 40. A short read ends the count with what was found so far.
        if (::pread(fd, &entry, sizeof entry, off_t(at * sizeof entry)) != ssize_t(sizeof entry)) break;
        // Bit 63 is the present bit, the only one left after the shift.
        if (entry >> 63) ++mapped;
    }
    ::close(fd);
    return mapped;
}

TEST(EmbeddedAssets, ServingAFileLeavesNoneOfThePackedPagesMapped) {
    const config::AssetEntry* largest = &table().entries().front();
    for (const auto& entry : table().entries()) {
        if (entry.packed_size > largest->packed_size) largest = &entry;
    }
    // Reads one byte every 4096 to bring the packed pages into memory. The sum goes into the
    // message below, which gives the reads a use.
    unsigned sum = 0;
    for (const std::uint8_t* at = zuvra_asset_blob; at < zuvra_asset_blob_end; at += 4096) sum += *at;
    // Without pages mapped beforehand, the count of 0 after unpacking would prove nothing.
    ASSERT_GT(mapped_pages(zuvra_asset_blob, zuvra_asset_blob_end), 0u) << sum;

    const auto bytes = table().unpack(*largest);
    // One file was unpacked, but the whole packed range is counted, including the pages touched
    // only by the loop above.
    EXPECT_EQ(mapped_pages(zuvra_asset_blob, zuvra_asset_blob_end), 0u);
    EXPECT_EQ(table().unpack(*largest), bytes) << "the released pages read back from the program file";
    EXPECT_EQ(bytes.size(), largest->size);
}

TEST(Policy, TextsAreExactAndStyleSrcIsNeverExtended) {
    // The fixed lengths make an edit that adds or drops a character fail here, so a deliberate
    // change of a policy text must update its number too.
    EXPECT_EQ(config::kReleasePolicyBase.size(), 258u);
    EXPECT_TRUE(config::kReleasePolicyBase.ends_with("; frame-ancestors 'none'"));
    EXPECT_EQ(config::kReleasePolicyBase.find("frame-src"), std::string_view::npos);
    EXPECT_EQ(config::kDevelopmentPolicy.size(), 298u);
    const std::vector<std::string> sources{"'sha256-AAA='", "'nonce-xyz'"};
    const std::vector<std::string> exempt{"style-src"};

    // The sources are appended to the end of script-src in the order given.
    EXPECT_EQ(config::policy_with_script_sources("default-src 'self'; script-src 'self'; style-src 'self'",
                                                 sources, exempt),
              "default-src 'self'; script-src 'self' 'sha256-AAA=' 'nonce-xyz'; style-src 'self'");
    EXPECT_EQ(config::policy_with_script_sources("default-src 'self'; style-src 'self'", sources, exempt),
              "default-src 'self'; style-src 'self'")
        << "without script-src the policy stays as it is";
    const std::string release = config::release_policy("https://account.zuvra.com");
    EXPECT_EQ(config::policy_with_script_sources(release, {}, exempt), release);
    // The exemption wins over the sources, even when it names script-src itself.
    EXPECT_EQ(config::policy_with_script_sources("script-src 'self'", sources, std::vector<std::string>{"script-src"}),
              "script-src 'self'");
}

TEST(AssetTable, DamagedStreamFailsOnlyThatFile) {
    const std::string good = "hello";
    std::vector<std::uint8_t> blob(BrotliEncoderMaxCompressedSize(good.size()));
    // Holds the buffer's capacity going into the encoder and the number of bytes written coming
    // out.
    std::size_t packed = blob.size();
    ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                      good.size(), reinterpret_cast<const std::uint8_t*>(good.data()), &packed,
                                      blob.data()));
    // Cutting the buffer to the packed size puts the four junk bytes exactly at offset `packed`,
    // where the entry for /broken.js points.
    blob.resize(packed);
    blob.insert(blob.end(), {0xde, 0xad, 0xbe, 0xef});
    // Each row gives key, offset, packed size and unpacked size. /broken.js covers just the four
    // junk bytes; /outside.css asks for 400 where only 4 remain, so it runs 396 bytes past the
    // end.
    const config::AssetEntry entries[] = {
        {"/index.html", 0, std::uint32_t(packed), 5},
        {"/broken.js", std::uint32_t(packed), 4, 10},
        {"/outside.css", std::uint32_t(packed), 400, 10},
    };
    // Building the table accepts the bad entries; the error comes when one of them is read. An
    // unknown key is no error and gives an empty optional.
    config::AssetTable t(blob, entries, {});
    EXPECT_EQ(t.get("/index.html"), std::vector<std::uint8_t>(good.begin(), good.end()));
    EXPECT_THROW(t.get("/broken.js"), config::AssetError);
    EXPECT_THROW(t.get("/outside.css"), config::AssetError);
    EXPECT_EQ(t.get("/missing"), std::nullopt);
}

TEST(ContentType, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
        {"/assets/index-abc.css", "text/css; charset=utf-8"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/site.webmanifest", "application/manifest+json"},
        {"/assets/KaTeX_Main-Regular.woff2", "font/woff2"},
        {"/noext", "application/octet-stream"},
    };
    // A path without an extension gets the general binary type.
    for (const auto& [path, type] : cases) EXPECT_EQ(config::content_type_for(path), type) << path;
}

// The one frame directive names the sign-in service's origin, written as a policy source; any
// configured value that is not a plain https origin (or http on this machine) frames nothing, so
// no text from the environment can add sources or directives to the policy.
TEST(Policy, FrameSourceIsTheSignInOriginAlone) {
    const std::string base(config::kReleasePolicyBase);
    // Accepted origins come out in one spelling: lower case, with port 443 dropped for https and
    // other ports kept. Plain http passes for the loopback names and addresses listed. A path, a
    // user name, a blank, a semicolon, an empty port or one above 65535 turns the whole value into
    // 'none'.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://account.zuvra.com", "https://account.zuvra.com"},
        {"HTTPS://Account.Zuvra.COM", "https://account.zuvra.com"},
        {"https://account.zuvra.com:443", "https://account.zuvra.com"},
        {"https://account.zuvra.com:8443", "https://account.zuvra.com:8443"},
        {"http://127.0.0.1:41234", "http://127.0.0.1:41234"},
        {"http://localhost", "http://localhost"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://account.zuvra.com", "'none'"},
        {"https://account.zuvra.com/path", "'none'"},
        {"https://account.zuvra.com; script-src *", "'none'"},
        {"https://account.zuvra.com 'unsafe-inline'", "'none'"},
        {"https://user@account.zuvra.com", "'none'"},
        {"https://", "'none'"},
        {"https://host:", "'none'"},
        {"https://host:99999", "'none'"},
        {"ftp://account.zuvra.com", "'none'"},
        {"account.zuvra.com", "'none'"},
        {"", "'none'"},
    };
    for (const auto& [origin, source] : cases) {
        // The directive is present in every case: a refused origin still adds frame-src, with
        // 'none', to the base text.
        EXPECT_EQ(config::release_policy(origin), base + "; frame-src " + std::string(source)) << origin;
    }
    // The configuration must carry the same origin in its policy and in sign_in_origin.
    auto cfg = config::build_app_config(table(), "http://127.0.0.1:5000");
    EXPECT_EQ(cfg.policy, base + "; frame-src http://127.0.0.1:5000");
    EXPECT_EQ(cfg.sign_in_origin, "http://127.0.0.1:5000");
    // A refused origin is stored as empty text, which address_on_origin in the next test matches
    // with no address.
    EXPECT_EQ(config::build_app_config(table(), "https://x.example/;").sign_in_origin, "");
}

TEST(Policy, AddressesOnTheSignInOrigin) {
    const std::string origin = "https://account.zuvra.com";
    // The origin is compared by scheme, host and port, not as a text prefix: the address on
    // account.zuvra.com.evil.example begins with the whole origin and is still refused. Path,
    // query and fragment do not matter, and :443 equals no port. A user name before the host is
    // refused even when the host is right.
    const std::pair<std::string_view, bool> cases[] = {
        {"https://account.zuvra.com/api/sso/v1/wechat/page?state=1", true},
        {"https://ACCOUNT.zuvra.com:443/qr", true},
        {"https://account.zuvra.com", true},
        {"https://account.zuvra.com?x=1", true},
        {"https://account.zuvra.com#x", true},
        {"http://account.zuvra.com/qr", false},
        {"https://account.zuvra.com:8443/qr", false},
        {"https://account.zuvra.com.evil.example/qr", false},
        {"https://evil.example/https://account.zuvra.com/", false},
        {"https://account.zuvra.com@evil.example/qr", false},
        {"https://x@account.zuvra.com/qr", false},
        {"zuvra://localhost/index.html", false},
        {"about:blank", false},
    };
    for (const auto& [address, on] : cases) EXPECT_EQ(config::address_on_origin(address, origin), on) << address;
    EXPECT_FALSE(config::address_on_origin("https://account.zuvra.com/", "")) << "no origin admits nothing";
}

TEST(AppConfig, WindowAndIdentity) {
    auto cfg = config::build_app_config(table());
    EXPECT_EQ(cfg.identifier, "com.zuvra.markdown");
    EXPECT_EQ(cfg.main_window.label, "main");
    EXPECT_EQ(cfg.main_window.title, "Zuvra Markdown 全能编辑器");
    // Width and height are compared as a pair, so a failure shows both.
    EXPECT_EQ(std::tie(cfg.main_window.width, cfg.main_window.height), std::make_tuple(1200, 800));
    EXPECT_EQ(std::tie(cfg.main_window.min_width, cfg.main_window.min_height), std::make_tuple(720, 480));
    EXPECT_FALSE(cfg.main_window.decorations);
    // Four bytes a pixel: 256 * 256 * 4 = 262144.
    EXPECT_EQ(cfg.default_window_icon.rgba.size(), 262144u);
    // The same exemption that the policy tests above pass by hand.
    EXPECT_EQ(cfg.style_exemption, std::vector<std::string>{"style-src"});
}

}  // namespace
