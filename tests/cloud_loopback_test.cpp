/*
 * Checks the one-shot HTTP listener that receives a sign-in callback on the loopback address,
 * first as plain functions and then over real sockets. The function tests feed strings to the
 * query decoder, the request-line router and the UTF-8 check, and compare whole responses byte for
 * byte. The socket tests start a listener on its own thread, connect one or more clients, read
 * until the listener closes, and then collect the result of the run. A run ends by a routed
 * outcome, its deadline or a stop, while rejected connections leave it waiting for the next.
 */
#include "cloud/loopback/callback_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable; it is passed to the spawned child
// below.
extern char** environ;

namespace {

using namespace cloud::loopback;
using namespace std::chrono_literals;

// --- the request line, without sockets ---------------------------------------------------------

TEST(CallbackQuery, DecodesNamesAndValues) {
    // Escapes that lack two hex digits stay as written: in "%%41" the first percent sign is kept
    // and "%41" becomes A, giving "%A". A plus sign means a space only when it is raw, so "%2B"
    // gives "+". Malformed UTF-8 is judged on the decoded bytes.
    const struct {
        const char* raw;
        const char* decoded;
    } cases[] = {
        {"x%20y+z", "x y z"},
        {"%E4%BD%A0", "你"},
        {"%41", "A"},
        {"%2B%2b", "++"},
        {"%4", "%4"},
        {"a%4", "a%4"},
        {"%zz", "%zz"},
        {"%", "%"},
        {"%%41", "%A"},
        {"%E4%BD", "\uFFFD"},              // a sequence cut short is one replacement
        {"%C0%AFx", "\uFFFD\uFFFDx"},      // an overlong form is two
        {"%ED%A0%80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is no character
        {"%F0%9F%98%80", "\U0001F600"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_query_value(c.raw), c.decoded) << c.raw;
}

TEST(CallbackQuery, SplitsPartsInOrderAndKeepsDuplicates) {
    // Names are decoded like values, so "c%6Fde" is found as "code".
    EXPECT_EQ(parse_query("c%6Fde=x%20y+z&state=%E4%BD%A0"),
              (QueryParams{{"code", "x y z"}, {"state", "你"}}));
    // Empty parts between ampersands vanish, a part without an equals sign gets an empty value,
    // and an empty name is kept. Only the first equals sign splits, so "d=e=f" gives "d" and
    // "e=f".
    EXPECT_EQ(parse_query("&&a&b=&=c&d=e=f&a=2"),
              (QueryParams{{"a", ""}, {"b", ""}, {"", "c"}, {"d", "e=f"}, {"a", "2"}}));
    EXPECT_EQ(parse_query(""), QueryParams{});
    // Lookup returns the first match and is case-sensitive; an absent name gives nullopt, which is
    // distinct from a present but empty value.
    const QueryParams params = parse_query("code=a&code=b&Code=c");
    EXPECT_EQ(query_param(params, "code"), "a");
    EXPECT_EQ(query_param(params, "Code"), "c");
    EXPECT_EQ(query_param(params, "state"), std::nullopt);
}

// Joins head and page into the bytes a browser would receive, so one comparison covers both.
std::string response_bytes(const RequestVerdict& verdict) {
    return verdict.response.head + std::string(verdict.response.page);
}

// Header order and spelling count, because the tests compare the full text. The length is in
// bytes, not characters.
std::string ok_with(std::string_view page) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page);
}

const std::string kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                std::to_string(kCallbackFailurePage.size()) + "\r\nConnection: close\r\n\r\n" +
                                std::string(kCallbackFailurePage);
// A 204 response has no body, hence no Content-Length here.
const std::string kNoContent = "HTTP/1.1 204 No Content\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n";

TEST(CallbackRequest, AnswersAndEndsByTheRequestLine) {
    const std::string success = ok_with(kCallbackSuccessPage);
    const std::string failure = ok_with(kCallbackFailurePage);
    // An outcome of nullopt means the run goes on after the answer; any other outcome, NoCallback
    // included, ends it. A present error wins over a code, even when its value is empty. A wrong
    // state changes only the page: the outcome still carries the code and the state as received.
    const struct {
        std::string line;
        std::string answer;
        std::optional<CallbackOutcome> outcome;
    } cases[] = {
        {"GET /callback?code=abc&state=xyz HTTP/1.1\r\n", success, CallbackCode{"abc", "xyz"}},
        {"GET /callback?code=abc&state=xyz", success, CallbackCode{"abc", "xyz"}},
        {"GET /callback?error=access_denied&code=abc&state=xyz HTTP/1.1\r\n", failure, ProviderError{"access_denied"}},
        {"GET /callback?error=&code=abc&state=xyz HTTP/1.1\r\n", failure, ProviderError{""}},
        {"GET /callback?code=a&code=b&state=xyz HTTP/1.1\r\n", success, CallbackCode{"a", "xyz"}},
        {"GET /callback?c%6Fde=x%20y+z&state=xyz HTTP/1.1\r\n", success, CallbackCode{"x y z", "xyz"}},
        {"GET /callback?code=&state=xyz HTTP/1.1\r\n", success, CallbackCode{"", "xyz"}},
        // A state this sign-in did not send: the browser learns that it failed.
        {"GET /callback?code=&state= HTTP/1.1\r\n", failure, CallbackCode{"", ""}},
        {"GET /callback?code=abc&state=xyZ HTTP/1.1\r\n", failure, CallbackCode{"abc", "xyZ"}},
        {"GET /callback?state=xyz HTTP/1.1\r\n", kNoContent, NoCallback{}},
        {"GET /callback HTTP/1.1\r\n", kNoContent, NoCallback{}},
        {"GET /favicon.ico HTTP/1.1\r\n", kNoContent, NoCallback{}},
        {"GET /Callback?code=a&state=xyz HTTP/1.1\r\n", kNoContent, NoCallback{}},
        {"GET /callback/?code=a&state=xyz HTTP/1.1\r\n", kNoContent, NoCallback{}},
        {"GET %2Fcallback?code=a&state=xyz HTTP/1.1\r\n", kNoContent, NoCallback{}},
        // Words are split at any run of Unicode white space.
        {"GET\t/callback?code=a&state=xyz\tHTTP/1.1\r\n", success, CallbackCode{"a", "xyz"}},
        {"  GET \u3000/callback?code=a&state=xyz\u00A0HTTP/1.1", success, CallbackCode{"a", "xyz"}},
        {"POST /callback?code=a&state=xyz HTTP/1.1\r\n", kBadRequest, std::nullopt},
        {"get /callback?code=a&state=xyz HTTP/1.1\r\n", kBadRequest, std::nullopt},
        {"GET\r\n", kBadRequest, std::nullopt},
        {"\r\n", kBadRequest, std::nullopt},
        {"", kBadRequest, std::nullopt},
    };
    for (const auto& c : cases) {
        // The second argument is the expected state, compared exactly, so "xyZ" in the request
        // gets the failure page.
        const RequestVerdict verdict = route_request_line(c.line, "xyz");
        EXPECT_EQ(response_bytes(verdict), c.answer) << c.line;
        EXPECT_EQ(verdict.outcome, c.outcome) << c.line;
    }
}

TEST(CallbackRequest, ChecksUtf8) {
    // Here the raw bytes of the line are checked. A bad percent escape is still plain ASCII at
    // this point and is dealt with by the decoder, which puts U+FFFD in its place.
    EXPECT_TRUE(is_valid_utf8("GET /callback?state=你 HTTP/1.1\r\n"));
    EXPECT_FALSE(is_valid_utf8("GET /callback?state=\xE4\xBD HTTP/1.1\r\n"));
    EXPECT_FALSE(is_valid_utf8("GET /\xC0\xAF HTTP/1.1"));
    EXPECT_FALSE(is_valid_utf8("GET /\xFF"));
}

// --- the listener on real sockets --------------------------------------------------------------

// Short limits, so that the cases that wait for a time-out do not wait long; the deadline is a
// safety net for cases that end by a request.
ListenerLimits quick_limits() {
    ListenerLimits limits;
    limits.deadline = 60s;
    // Bounds the wait for more bytes, while the connection budget below bounds the connection as a
    // whole, however steadily bytes arrive.
    limits.read_timeout = 300ms;
    limits.connection_budget = 3s;
    return limits;
}

/// A listener bound to a free loopback port, running on a thread of its own.
struct RunningListener {
    CallbackListener listener;
    std::future<RunResult> result;

    // Binds on the calling thread before the run starts, so port() is known, and clients can
    // connect, as soon as construction is done. Port 0 lets the system choose a free port, which
    // keeps tests from colliding.
    explicit RunningListener(ListenerLimits limits = quick_limits(), std::string state = "xyz")
        : listener(std::move(state), limits) {
        auto failure = listener.bind(0);
        if (failure) throw std::runtime_error("bind: " + failure->text);
        // The async policy forces a separate thread; a deferred run would start only at get(),
        // after the clients had already waited for answers. The lambda holds this, so the object
        // must stay where it is until the run ends.
        result = std::async(std::launch::async, [this] { return listener.run(); });
    }
    // Does nothing after outcome(), since get() leaves the future invalid. When a test leaves
    // early, stop() spares it the wait for the deadline, and the wait keeps the listener alive
    // until its thread is finished with it.
    ~RunningListener() {
        if (result.valid()) {
            listener.stop();
            result.wait();
        }
    }
    // Blocks until the run ends and may be called only once, because it consumes the future.
    RunResult outcome() { return result.get(); }
};

/// One browser connection to the listener.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    }
    ~Client() { close(); }

    /// Sends the bytes; false once the listener has closed the connection.
    bool send(std::string_view bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would kill the test process. A partial send also counts as false; an empty string
        // sends nothing and gives true.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Closes only the sending half: the listener sees the end of the input, and the answer can
    // still be read.
    void end_sending() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Resetting the descriptor makes a second close harmless, which matters when a test closes
        // early and the destructor runs later.
        fd_ = -1;
    }

    /// Everything the listener sends until it closes the connection (waiting at most 20 s).
    std::string answer() {
        std::string out;
        char buffer[4096];
        for (;;) {
            pollfd entry{fd_, POLLIN, 0};
            // The limit applies to each wait, not to the whole answer.
            if (::poll(&entry, 1, 20000) <= 0) throw std::runtime_error("no end of the answer");
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // A reset counts as an end just like an orderly close, so a connection dropped without
            // an answer yields an empty string either way.
            if (n <= 0) return out;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_ = -1;
};

// Without a line break, find gives npos and the whole text is returned.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

TEST(CallbackListener, AnswersTheCallbackWithTheSuccessPageAndEnds) {
    RunningListener running;
    Client browser(running.listener.port());
    browser.send("GET /callback?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    browser.end_sending();
    EXPECT_EQ(browser.answer(), ok_with(kCallbackSuccessPage));
    EXPECT_EQ(std::get<CallbackCode>(running.outcome()), (CallbackCode{"abc", "xyz"}));
}

TEST(CallbackListener, AnswersABrowserThatKeepsItsConnectionOpenOnceTheRestIsDrained) {
    RunningListener running;
    Client browser(running.listener.port());
    // The sending side stays open and keep-alive is requested, so the answer can end only if the
    // listener closes by itself. The request has no state: a provider error is reported without
    // one.
    browser.send("GET /callback?error=access_denied HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(browser.answer(), ok_with(kCallbackFailurePage));
    EXPECT_EQ(std::get<ProviderError>(running.outcome()).error, "access_denied");
}

TEST(CallbackListener, GoesOnAfterConnectionsThatEndNothing) {
    RunningListener running;
    const std::uint16_t port = running.listener.port();
    // The cases run in turn against one listener, so each also proves that the one before did not
    // end the run. End of input with no bytes counts as an empty request line and gets a 400,
    // whereas silence on an open connection runs into the 300 ms read time-out and gets no answer.
    const struct {
        const char* what;
        std::string sent;
        bool end_sending;
        std::string answer;
    } cases[] = {
        {"a request line that is not UTF-8", "GET /callback?code=\xFF&state=xyz HTTP/1.1\r\n\r\n", true, ""},
        {"a POST", "POST /callback?code=a&state=xyz HTTP/1.1\r\n\r\n", true, kBadRequest},
        {"a method in lower case", "get /callback?code=a&state=xyz HTTP/1.1\r\n\r\n", true, kBadRequest},
        {"GET alone", "GET\r\n\r\n", true, kBadRequest},
        {"an empty line", "\r\n", true, kBadRequest},
        {"nothing before the end", "", true, kBadRequest},
        {"nothing, the connection left open", "", false, ""},
        {"half a line, left open", "GET /callback?code=a", false, ""},
        {"a line longer than 8 KiB", "GET /" + std::string(8192, 'a') + " HTTP/1.1\r\n", false, ""},
    };
    for (const auto& c : cases) {
        Client client(port);
        client.send(c.sent);
        if (c.end_sending) client.end_sending();
        EXPECT_EQ(client.answer(), c.answer) << c.what;
    }
    // A valid callback after all the rejected connections shows that the same run is still
    // listening.
    Client browser(port);
    browser.send("GET /callback?code=abc&state=xyz HTTP/1.1\r\n\r\n");
    browser.end_sending();
    EXPECT_EQ(status_line(browser.answer()), "HTTP/1.1 200 OK");
    EXPECT_EQ(std::get<CallbackCode>(running.outcome()).code, "abc");
}

TEST(CallbackListener, TakesARequestLineOfUpTo8KiBWithItsLineFeed) {
    const std::string head = "GET /callback?state=xyz&code=";
    const std::string tail = " HTTP/1.1\r\n";
    // The head has 29 bytes and the tail 11, so the code may have 8192 - 40 = 8152 bytes. The
    // blank line sent after the tail is not part of the request line and does not count.
    const std::size_t longest_code = 8192 - head.size() - tail.size();
    {
        RunningListener running;
        Client browser(running.listener.port());
        browser.send(head + std::string(longest_code, 'c') + tail + "\r\n");
        browser.end_sending();
        EXPECT_EQ(status_line(browser.answer()), "HTTP/1.1 200 OK");
        EXPECT_EQ(std::get<CallbackCode>(running.outcome()).code, std::string(longest_code, 'c'));
    }
    RunningListener running;
    Client browser(running.listener.port());
    browser.send(head + std::string(longest_code + 1, 'c') + tail + "\r\n");
    browser.end_sending();
    EXPECT_EQ(browser.answer(), "");
    // An overlong line does not end the run, so without this stop the outcome would come only at
    // the 60 s deadline.
    running.listener.stop();
    EXPECT_TRUE(std::holds_alternative<NoCallback>(running.outcome()));
}

TEST(CallbackListener, EndsWithNoCallbackOnARequestForAnotherPath) {
    RunningListener running;
    Client browser(running.listener.port());
    // Unlike a POST, a well-formed GET for another path ends the run.
    browser.send("GET /favicon.ico HTTP/1.1\r\n\r\n");
    browser.end_sending();
    EXPECT_EQ(browser.answer(), kNoContent);
    EXPECT_TRUE(std::holds_alternative<NoCallback>(running.outcome()));
}

TEST(CallbackListener, ASlowDripCannotHoldTheListenerPastItsDeadline) {
    ListenerLimits limits = quick_limits();
    limits.deadline = 2s;
    // Shorter than the deadline, so the connection is cut off first and the listener then waits
    // out the remaining time.
    limits.connection_budget = 1s;
    RunningListener running(limits);
    Client dripper(running.listener.port());
    // One byte at a time, each well within the read time-out: the line would be complete long
    // after the deadline.
    const std::string line = "GET /callback?code=abcdefghijklmnopqrstuvwxyz&state=xyz HTTP/1.1\r\n";
    // The line has 66 bytes, so at 100 ms each it would take about 6.6 s, against a deadline of 2
    // s. The gaps stay below the 300 ms read time-out, which therefore cannot be what ends the
    // connection.
    std::atomic<bool> done{false};
    std::thread drip([&] {
        for (char c : line) {
            if (done.load() || !dripper.send(std::string_view(&c, 1))) return;
            std::this_thread::sleep_for(100ms);
        }
    });
    const RunResult result = running.outcome();
    done.store(true);
    // The thread uses the client and the line by reference, so it must be finished before the
    // client is read here and before both go out of scope.
    drip.join();
    EXPECT_TRUE(std::holds_alternative<NoCallback>(result));
    EXPECT_EQ(dripper.answer(), "");
}

TEST(CallbackListener, EndsWithNoCallbackAtItsDeadlineOrWhenStopped) {
    ListenerLimits limits = quick_limits();
    limits.deadline = 500ms;
    RunningListener expiring(limits);
    EXPECT_TRUE(std::holds_alternative<NoCallback>(expiring.outcome()));

    RunningListener stopped;
    // The stop may arrive before the other thread has entered run(); it must still take effect, or
    // the outcome would wait for the deadline.
    stopped.listener.stop();
    EXPECT_TRUE(std::holds_alternative<NoCallback>(stopped.outcome()));
}

TEST(CallbackListener, SurvivesBrowsersThatLeaveBeforeTheAnswer) {
    RunningListener running;
    const std::uint16_t port = running.listener.port();
    // Each answer goes to a peer that has gone: without MSG_NOSIGNAL, SIGPIPE would end the process.
    for (int i = 0; i < 20; ++i) {
        Client gone(port);
        // Even rounds leave a full request behind and odd rounds send nothing, so the listener
        // meets both a request and a bare end of input from a vanished peer.
        if (i % 2 == 0) gone.send("POST / HTTP/1.1\r\n\r\n");
        gone.close();
    }
    Client browser(port);
    browser.send("GET /callback?code=abc&state=xyz HTTP/1.1\r\n\r\n");
    browser.end_sending();
    EXPECT_EQ(status_line(browser.answer()), "HTTP/1.1 200 OK");
    EXPECT_EQ(std::get<CallbackCode>(running.outcome()).code, "abc");
}

TEST(CallbackListener, FailsToBindAPortInUse) {
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // On Linux a listening socket blocks another bind to its port even where address reuse is
    // switched on, so the conflict is certain.
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);

    CallbackListener listener("xyz", quick_limits());
    // The port is in network order in the address, and bind() takes it in host order.
    const auto failure = listener.bind(ntohs(address.sin_port));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, EADDRINUSE);
    EXPECT_EQ(failure->text, std::strerror(EADDRINUSE));
    ::close(taken);
}

TEST(CallbackListener, BindsItsPortAgainRightAfterARun) {
    std::uint16_t port = 0;
    {
        RunningListener running;
        port = running.listener.port();
        // The browser keeps its side open, as browsers do, so the listener ends the connection
        // first and its end of it waits in TIME_WAIT afterwards.
        Client browser(port);
        browser.send("GET /callback?code=abc&state=xyz HTTP/1.1\r\n\r\n");
        // Returns once the listener has closed, which puts the listener's close ahead of the
        // client's.
        browser.answer();
        ASSERT_TRUE(std::holds_alternative<CallbackCode>(running.outcome()));
    }
    CallbackListener again("xyz", quick_limits());
    const auto failure = again.bind(port);
    // The streamed text is evaluated only when the expectation fails, and then the optional holds
    // a value.
    EXPECT_FALSE(failure.has_value()) << failure->text;
}

TEST(CallbackListener, AProgramStartedDuringTheRunDoesNotKeepThePort) {
    std::uint16_t port = 0;
    pid_t child = 0;
    {
        RunningListener running;
        port = running.listener.port();
        char sleep_path[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {sleep_path, seconds, nullptr};
        // No file actions are given, so the child inherits every descriptor not marked
        // close-on-exec. An inherited listening socket would hold the port for as long as the
        // child sleeps, well past the second bind.
        ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
        running.listener.stop();
        // Waits for the run to end, so that after this block only the child could still hold the
        // port.
        running.outcome();
    }
    CallbackListener again("xyz", quick_limits());
    const auto failure = again.bind(port);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked after the child has been killed and reaped, so no process is left behind whatever
    // the result.
    EXPECT_FALSE(failure.has_value()) << failure->text;
}

}  // namespace
