#include "cloud/browser_login.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace cloud;

PkceParams fixed_pkce() {
    return {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
            "st-ATE_abcdefghijklmnop", "nonce-0123456789abcdef"};
}

TEST(AuthorizationRequest, EncodesEachParameterInOrder) {
    CloudSettings settings = CloudSettings::with_origins("https://cloud.example/api", "https://sso.example", "zm_client");
    EXPECT_EQ(authorization_url("https://sso.example/authorize", settings, fixed_pkce()),
              "https://sso.example/authorize?response_type=code&client_id=zm_client"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A17580%2Fcallback&scope=openid+profile+email+offline_access"
              "&state=st-ATE_abcdefghijklmnop&nonce=nonce-0123456789abcdef"
              "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
}

TEST(AuthorizationRequest, EncodesEveryByteOutsideTheUnreservedSet) {
    const struct {
        std::string client_id;
        std::string encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a+b"},
        {"a+b", "a%2Bb"},
        {"a&b=c", "a%26b%3Dc"},
        {"a%20b", "a%2520b"},
        {"/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"你", "%E4%BD%A0"},
        {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
    };
    for (const auto& c : cases) {
        CloudSettings settings = CloudSettings::with_origins("https://c.example/api", "https://s.example", c.client_id);
        const std::string query = authorization_query(settings, fixed_pkce());
        EXPECT_EQ(query.substr(0, query.find("&redirect_uri")), "response_type=code&client_id=" + c.encoded)
            << c.client_id;
    }
}

TEST(AuthorizationRequest, AddsItsOwnQueryAfterAnEndpointThatHasOne) {
    CloudSettings settings = CloudSettings::with_origins("https://c.example/api", "https://s.example", "id");
    const std::string url = authorization_url("https://s.example/authorize?tenant=a", settings, fixed_pkce());
    EXPECT_EQ(url.substr(0, url.find("&client_id")), "https://s.example/authorize?tenant=a?response_type=code");
}

// --- opening the browser from a worker ----------------------------------------------------------

/// The main loop, played by a thread that runs what is posted to it.
class MainLoop {
public:
    MainLoop() : thread_([this] { loop(); }) {}
    ~MainLoop() {
        post({});
        thread_.join();
    }
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake_.notify_one();
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty(); });
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            if (!work) return;
            work();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
};

TEST(OpenFromWorker, RunsTheOpenerOnTheMainThreadAndWaitsForItsAnswer) {
    MainLoop main;
    std::vector<std::string> opened;
    std::thread::id ran_on;
    auto open = open_from_worker([&main](std::function<void()> work) { main.post(std::move(work)); },
                                 [&](const std::string& url, std::function<void(std::optional<std::string>)> done) {
                                     ran_on = std::this_thread::get_id();
                                     opened.push_back(url);
                                     if (url == "https://refused.example/") return done("failed to open " + url);
                                     // The desktop answers later, from its own callback.
                                     std::thread([done] { done(std::nullopt); }).detach();
                                 });
    EXPECT_EQ(open("https://sso.example/authorize?x=1"), std::nullopt);
    EXPECT_EQ(ran_on, main.id());
    EXPECT_EQ(open("https://refused.example/"), "failed to open https://refused.example/");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://sso.example/authorize?x=1", "https://refused.example/"}));
}

TEST(OpenFromWorker, AnOpenerThatDropsItsAnswerIsAFailure) {
    MainLoop main;
    auto open = open_from_worker([&main](std::function<void()> work) { main.post(std::move(work)); },
                                 [](const std::string&, std::function<void(std::optional<std::string>)>) {});
    EXPECT_EQ(open("https://sso.example/"), "the desktop dropped the request");
}

}  // namespace
