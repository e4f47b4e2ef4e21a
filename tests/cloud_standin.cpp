#include "cloud_standin.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

namespace {

// curl's write callback: `user` is the string set as CURLOPT_WRITEDATA. Returning less than the
// full size would make curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

Standin::Standin(int listeners) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    const std::string script = std::string(ZUVRA_SOURCE_DIR) + "/tests/standin/standin.py";
    const std::string count = std::to_string(listeners);
    pid_ = fork();
    if (pid_ == 0) {
        // The child's standard output becomes the pipe, which is how the line with the ports
        // reaches the parent.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("python3", "python3", script.c_str(), "--ports", count.c_str(), static_cast<char*>(nullptr));
        // Reached only when python3 could not be started; _exit skips the exit handlers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this end open, read would not report the end of output after the child
    // had died.
    close(out[1]);
    std::string line;
    pollfd ready{out[0], POLLIN, 0};
    // The 30 seconds apply to each wait for more output, not to the whole start.
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 30000) > 0) {
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // Parsing without exceptions turns an empty or broken line into a value that is no object, so
    // the check below handles it.
    auto started = nlohmann::json::parse(line, nullptr, false);
    if (!started.is_object() || !started.contains("ports")) {
        throw std::runtime_error("the stand-in did not start: " + line);
    }
    for (const auto& port : started["ports"]) ports_.push_back(port.get<int>());
}

Standin::~Standin() {
    // A pid of -1 passed to kill would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting reaps the child, so no zombie process is left behind.
        waitpid(pid_, nullptr, 0);
    }
}

std::string Standin::origin(int listener) const { return "http://127.0.0.1:" + std::to_string(port(listener)); }

nlohmann::json Standin::control(const std::string& path, const nlohmann::json& body) {
    CURL* curl = curl_easy_init();
    const std::string url = origin() + path;
    const std::string payload = body.dump();
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // curl keeps only the pointer, so `payload` must live until the transfer is done.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // Ignores proxy settings from the environment, which could otherwise divert loopback requests.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error("stand-in control failed: " + path);
    return nlohmann::json::parse(answer);
}

void Standin::set(const std::string& path, nlohmann::json switches) {
    switches["path"] = path;
    control("/_standin/switch", switches);
}

void Standin::options(nlohmann::json options) { control("/_standin/options", options); }

nlohmann::json Standin::issue() { return control("/_standin/issue", nlohmann::json::object()); }

nlohmann::json Standin::assets() { return control("/_standin/assets", nlohmann::json::object()); }

nlohmann::json Standin::log() { return control("/_standin/log", nlohmann::json::object()); }

std::vector<nlohmann::json> Standin::requests_to(const std::string& path) {
    std::vector<nlohmann::json> found;
    // Fetches the whole log on each call and keeps its order, so index 0 is the oldest match.
    for (auto& entry : log()) {
        if (entry["path"] == path) found.push_back(entry);
    }
    return found;
}

FullListener::FullListener() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose one; getsockname writes the choice into `address`, which the
    // fillers then connect to.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("listener");
    }
    port_ = ntohs(address.sin_port);
    // A backlog of 0 holds one finished connection; the next ones find the queue full and their
    // handshakes are dropped. Two fillers make sure the queue is full before the test connects.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because the handshake of a filler that finds the queue full gets no answer
        // and connect would hang.
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(filler);
    }
    pollfd first{fillers_[0], POLLOUT, 0};
    poll(&first, 1, 2000);  // the first one is taken into the queue
}

FullListener::~FullListener() {
    for (int fd : fillers_) close(fd);
    close(listener_);
}

}  // namespace testing_support
