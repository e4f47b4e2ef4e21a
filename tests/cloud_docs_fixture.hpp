#pragma once
// A signed-in user of the stand-in's document service, with the data folder in a scratch home.

#include "cloud/commands/http_client.hpp"
#include "cloud/commands/session_store.hpp"
#include "cloud/sync/doc_endpoints.hpp"

#include "cloud_standin.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

struct SignedInDocs : ::testing::Test {
    Standin standin;
    ScratchDir home;
    std::string saved_data_home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Built from standin.origin(), so standin must stay declared above it.
    cloud::CloudSettings settings = cloud::CloudSettings::with_origins(standin.origin() + "/api", standin.origin(), "c");
    std::string token;

    SignedInDocs() {
        // Must come before sign_in(), which resolves the data folder and saves the session there.
        setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        sign_in();
    }
    ~SignedInDocs() override {
        if (saved_data_home.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
    }

    std::string data_folder() const { return *cloud::resolve_app_data_dir(); }

    void sign_in() {
        token = standin.issue()["access_token"];
        cloud::Session session{token, std::nullopt, std::nullopt, cloud::unix_now_secs() + 3600, "openid", std::nullopt};
        ASSERT_TRUE(cloud::save_session(data_folder(), session, cloud::CachedProfile{"u-1001", "测试用户", {}, {}}).ok());
    }
    // The token member stays set, so service() still sends it after this, while the commands no
    // longer find a session.
    void sign_out() { ASSERT_TRUE(cloud::clear_session(data_folder()).ok()); }

    /// A request of the test's own to the service, as the signed-in user; answers status and body.
    std::pair<int, std::string> service(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = cloud::build_http_client(settings);
        auto request = cloud::authorised(method, settings.api_base + path, token);
        if (!body.empty()) {
            request.body = body;
            request.header("Content-Type", "application/json");
        }
        auto response = client->send(request);
        // Status 0 stands for no answer at all, with the error text in place of the body.
        if (!response) return {0, response.error().display()};
        return {response->status, response->body};
    }

    /// Stores a document directly, as another device would.
    void seed(const std::string& key, const nlohmann::json& put) {
        auto [status, body] = service("PUT", "/v1/docs/" + key, put.dump());
        ASSERT_EQ(status, 200) << body;
    }

    std::size_t service_requests() {
        std::size_t n = 0;
        // rfind from position 0 is a prefix test, and each match adds 1.
        for (auto& entry : standin.log()) n += entry["path"].get<std::string>().rfind("/api/", 0) == 0;
        return n;
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before a caller reads them.
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

}  // namespace testing_support
