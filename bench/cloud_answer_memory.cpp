// Peak memory (resident set) of the cloud client when a service sends a huge answer: a 700 MiB
// token answer to a renewal and a 700 MiB document body, against the stand-in on 127.0.0.1, next to
// an ordinary renewal. Each case runs in a child process of its own, so each figure is that case's
// peak alone. Not a test: it prints the figures.
//
//   ./build/zuvra-cloud-memory-bench [MiB]      (700 when left out)

#include "cloud/commands/session_store.hpp"
#include "cloud/commands/token_service.hpp"
#include "cloud/sync/doc_download.hpp"

#include "cloud_standin.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using testing_support::Standin;

/// Runs `work` in a child and answers its peak resident set in KiB and what it reported.
std::pair<long, std::string> peak_of(const std::function<std::string()>& work) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {-1, "pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        const std::string outcome = work();
        (void)!write(pipe_fds[1], outcome.data(), outcome.size());
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string outcome;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {usage.ru_maxrss, outcome};
}

std::string shown(const cloud::Result<std::string>& result) { return result ? "ok" : result.error().display(); }

}  // namespace

int main(int argc, char** argv) {
    const int mib = argc > 1 ? std::atoi(argv[1]) : 700;
    char home_template[] = "/tmp/zuvra-cloud-bench-XXXXXX";
    const char* home = mkdtemp(home_template);
    if (!home) return 1;
    setenv("XDG_DATA_HOME", home, 1);

    Standin standin;
    standin.options({{"client_id", "zb_bench"}});
    const auto settings = cloud::CloudSettings::with_origins(standin.origin() + "/api", standin.origin(), "zb_bench");
    const std::string folder = *cloud::resolve_app_data_dir();
    auto session_expiring_at = [&](std::int64_t expires_at) {
        auto issued = standin.issue();
        cloud::Session session{issued["access_token"], issued["refresh_token"].get<std::string>(), std::nullopt,
                               expires_at, "openid", std::nullopt};
        cloud::save_session(folder, session, {"u", {}, {}, {}});
    };

    session_expiring_at(0);
    auto [renewal_kib, renewal] = peak_of([&] { return shown(cloud::valid_access_token(folder, settings)); });

    session_expiring_at(0);
    standin.set("/token", {{"huge_body", {{"mib", mib}, {"prefix", R"({"access_token": ")"}, {"suffix", R"("})"}}}});
    auto [token_kib, token] = peak_of([&] { return shown(cloud::valid_access_token(folder, settings)); });
    standin.set("/token", {{"clear", true}});

    session_expiring_at(cloud::unix_now_secs() + 3600);
    const std::string key = "0123456789abcdef0123456789abcdef";
    standin.set("/api/v1/docs/" + key, {{"huge_body", {{"mib", mib}, {"prefix", R"({"content": ")"}, {"suffix", R"("})"}}}});
    auto [document_kib, document] = peak_of([&]() -> std::string {
        auto body = cloud::download_document(folder, key, std::nullopt, std::nullopt, settings);
        return body ? "ok" : body.error().display();
    });

    std::printf("peak resident set of the cloud client (KiB), answers of %d MiB:\n", mib);
    std::printf("  ordinary renewal        %8ld  %s\n", renewal_kib, renewal.c_str());
    std::printf("  huge token answer       %8ld  %s\n", token_kib, token.c_str());
    std::printf("  huge document body      %8ld  %s\n", document_kib, document.c_str());
    std::string cleanup = std::string("rm -rf '") + home + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
