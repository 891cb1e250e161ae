// The promotion server as the other network tests rely on it: what it serves, where generated
// pictures override the fixture, and its control path.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/net/curl/CurlHttpClient.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::HttpResponse;

class PromoServerTest : public nettest::NetTest {
protected:
    std::optional<HttpResponse> fetch(const std::string& target) {
        std::optional<HttpResponse> got;
        client_->get(target, "t", [&](const HttpResponse& r) { got = r; });
        pumpUntil([&] { return got.has_value(); });
        return got;
    }
    std::unique_ptr<engine::HttpClient> client_ = engine::makeCurlHttpClient(queue_, nettest::testConfig());
};

TEST_F(PromoServerTest, ServesRulesWithItsOwnAddressThePrivacyPageAndNothingOutsideTheRoot) {
    struct Case {
        std::string path;
        int status;
        std::string bodyPart;
    };
    const Case cases[] = {
        {nettest::kStartRules, 200, "|promotionImage=" + server_.baseUrl() + "/images/start_promo.png"},
        {nettest::kExitRules, 200, "<img>" + server_.baseUrl() + "/images/exit_apps.png</img>"},
        {"/privacy/", 200, "<h1>Privacy</h1>"},
        {"/images/new_apps.png", 200, "PNG"},
        {"/missing.txt", 404, ""},
        // Clients drop plain "../" segments themselves; encoded ones reach the server.
        {"/%2e%2e/README.md", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto got = fetch(url(c.path));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        EXPECT_NE(got->body.find(c.bodyPart), std::string::npos) << got->body;
        EXPECT_EQ(got->body.find(promo::kHostToken), std::string::npos);
    }
}

TEST_F(PromoServerTest, AnImagesFolderOverridesTheFixturePictures) {
    std::string pattern = (fs::temp_directory_path() / "sparkle-promo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    { std::ofstream(fs::path(pattern) / "new_apps.png") << "generated strip"; }
    server_.stop();
    promo::ServerOptions options;
    options.root = PROMO_SERVER_FIXTURE_DIR;
    options.images = pattern;
    ASSERT_TRUE(server_.start(options));

    auto generated = fetch(url("/images/new_apps.png"));
    auto fallback = fetch(url("/images/exit_apps.png"));
    ASSERT_TRUE(generated && fallback);
    EXPECT_EQ(generated->body, "generated strip");
    EXPECT_EQ(fallback->body, nettest::readBytes(nettest::fixturePath("/images/exit_apps.png")));
    fs::remove_all(pattern);
}

TEST_F(PromoServerTest, TheControlPathSetsAndClearsFaults) {
    const std::string rules = nettest::kExitRules;
    auto set = fetch(url("/_control/fault?path=" + rules + "&status=503"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(fetch(url(rules))->status, 503);
    EXPECT_EQ(fetch(url("/_control/hits?path=" + rules))->body, "1\n");
    EXPECT_EQ(fetch(url("/_control/fault?path=" + rules + "&status=abc"))->status, 400);
    EXPECT_EQ(fetch(url("/_control/clear?path=" + rules))->status, 200);
    EXPECT_EQ(fetch(url(rules))->status, 200);

    std::string path;
    promo::Fault fault;
    std::string error;
    ASSERT_TRUE(promo::parseFaultSpec("/a.png?delay=1.5&cut=1&redirect=http%3A%2F%2Fx%2Fy", path, fault, error));
    EXPECT_EQ(path, "/a.png");
    EXPECT_EQ(fault.delay, 1.5);
    EXPECT_TRUE(fault.cut);
    EXPECT_EQ(fault.redirect, "http://x/y");
    EXPECT_FALSE(promo::parseFaultSpec("/a.png?colour=red", path, fault, error));
    EXPECT_NE(error.find("colour"), std::string::npos);
}

}  // namespace
