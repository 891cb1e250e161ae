#include "engine/platform/HostSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(NormalizeBaseUrl, GoodValues) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://promo.example.org", "https://promo.example.org"},
        {"HTTP://Promo.Example.ORG//", "http://promo.example.org"},
        {"http://localhost:1", "http://localhost:1"},
        {"http://localhost:65535", "http://localhost:65535"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"https://cdn.example.org/base/path/", "https://cdn.example.org/base/path"},
    };
    for (const Case& c : cases) {
        std::string why;
        auto url = normalizeBaseUrl(c.in, &why);
        ASSERT_TRUE(url.has_value()) << c.in << ": " << why;
        EXPECT_EQ(*url, c.out) << c.in;
    }
}

TEST(NormalizeBaseUrl, BadValues) {
    const char* cases[] = {
        "",
        "127.0.0.1:8080",             // no scheme
        "ftp://example.org",          // other scheme
        "file:///etc/passwd",
        "http://",                    // no host
        "http:///path",
        "http://:8080",
        "http://exa mple.org",        // a space
        "http://example.org/\tx",     // a control character
        "http://example.org\r\n",
        "http://ex\xc3\xa4mple.org",  // non-ASCII
        "http://example.org:0",
        "http://example.org:65536",
        "http://example.org:80a",
        "http://example.org:",
        "http://user:secret@example.org",
        "http://example.org/?q=1",    // a query would swallow the appended path
        "http://example.org/#top",
        "http://[::1",
        "http://[::1]x",
        "http://-example.org",
    };
    for (const char* in : cases) {
        std::string why;
        EXPECT_FALSE(normalizeBaseUrl(in, &why).has_value()) << in;
        EXPECT_FALSE(why.empty()) << in;
    }
}

// Settings from all three sources; the environment is restored afterwards.
class HostSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("host-settings-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        files_.setWritableDir(dir_.string());
        ::unsetenv("SPARKLE_PROMO_HOST");
        ::unsetenv("SPARKLE_PRIVACY_HOST");
        ::unsetenv("SPARKLE_OPEN_WEB_URLS");
        ::unsetenv("SPARKLE_PARENTAL_GATE");
        setLogToStderr(false);
        bindHostSettings(settings_);
    }
    void TearDown() override {
        ::unsetenv("SPARKLE_PROMO_HOST");
        ::unsetenv("SPARKLE_PRIVACY_HOST");
        ::unsetenv("SPARKLE_OPEN_WEB_URLS");
        ::unsetenv("SPARKLE_PROMO_RULES_LIMIT");
        ::unsetenv("SPARKLE_PARENTAL_GATE");
        setLogToStderr(true);
        fs::remove_all(dir_);
    }
    void writeFile(const std::string& text) {
        std::ofstream(dir_ / "settings.conf") << text;
        ASSERT_TRUE(loadSettingsFile(settings_, files_));
    }

    fs::path dir_;
    FileSystem files_;
    Settings settings_;
};

TEST_F(HostSettingsTest, UnsetMeansNoHostAndWebUrlsStayClosed) {
    LogCapture logs;
    EXPECT_EQ(promotionHost(settings_), std::nullopt);
    EXPECT_EQ(privacyHost(settings_), std::nullopt);
    EXPECT_FALSE(openWebUrls(settings_));
    EXPECT_TRUE(logs.contains("promotion host not set"));
    EXPECT_TRUE(logs.contains("privacy page host not set"));
}

TEST_F(HostSettingsTest, CommandLineBeatsEnvironmentBeatsFile) {
    writeFile("promo_host = http://file.example:1\nprivacy_host = http://file.example:2/\nopen_web_urls = yes\n");
    EXPECT_EQ(promotionHost(settings_), "http://file.example:1");
    EXPECT_EQ(privacyHost(settings_), "http://file.example:2");
    EXPECT_TRUE(openWebUrls(settings_));

    ::setenv("SPARKLE_PROMO_HOST", "http://env.example:3", 1);
    ::setenv("SPARKLE_PRIVACY_HOST", "http://env.example:4", 1);
    ::setenv("SPARKLE_OPEN_WEB_URLS", "0", 1);
    EXPECT_EQ(promotionHost(settings_), "http://env.example:3");
    EXPECT_EQ(privacyHost(settings_), "http://env.example:4");
    EXPECT_FALSE(openWebUrls(settings_));

    settings_.setFromCommandLine("promo_host", "http://cli.example:5/");
    settings_.setFromCommandLine("privacy_host", "https://cli.example:6");
    EXPECT_EQ(promotionHost(settings_), "http://cli.example:5");
    EXPECT_EQ(privacyHost(settings_), "https://cli.example:6");
}

TEST_F(HostSettingsTest, InvalidValueIsRefusedWithAReason) {
    // The strongest source decides, even when its value is bad: no fallback to a weaker one.
    writeFile("promo_host = http://file.example:1\n");
    settings_.setFromCommandLine("promo_host", "promo.example.org");
    LogCapture logs;
    EXPECT_EQ(promotionHost(settings_), std::nullopt);
    EXPECT_TRUE(logs.contains("promotion host ignored"));
    EXPECT_TRUE(logs.contains("http:// or https://"));
}

TEST_F(HostSettingsTest, TheRulesLimitIsAWholeNumberOfBytesUpTo16MiB) {
    EXPECT_EQ(promotionRulesLimit(settings_), 64u * 1024) << "unset";
    struct Case {
        const char* value;
        size_t bytes;
    };
    const Case cases[] = {
        {"1", 1},
        {"4096", 4096},
        {"16777216", 16777216},
        {"0", 65536},
        {"16777217", 65536},
        {"-5", 65536},
        {"12k", 65536},
        {" 12", 65536},
        {"", 65536},
        {"1e5", 65536},
        {"99999999999999999999999", 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("SPARKLE_PROMO_RULES_LIMIT", c.value, 1);
        LogCapture logs;
        EXPECT_EQ(promotionRulesLimit(settings_), c.bytes);
        EXPECT_EQ(logs.contains("promo_rules_limit"), c.bytes == 65536) << "a refused value is logged";
    }
    ::unsetenv("SPARKLE_PROMO_RULES_LIMIT");
    writeFile("promo_rules_limit = 2048\n");
    EXPECT_EQ(promotionRulesLimit(settings_), 2048u);
}

TEST_F(HostSettingsTest, TheParentalGateIsOffUnlessAFlagTurnsItOn) {
    EXPECT_FALSE(parentalGate(settings_)) << "off by default";
    struct Case {
        const char* value;
        bool on;
        bool logged;
    };
    const Case cases[] = {
        {"on", true, false}, {"1", true, false},    {"yes", true, false}, {"off", false, false},
        {"no", false, false}, {"On", false, true}, {"maybe", false, true}, {"", false, true},
    };
    for (const Case& c : cases) {
        ::setenv("SPARKLE_PARENTAL_GATE", c.value, 1);
        LogCapture logs;
        EXPECT_EQ(parentalGate(settings_), c.on) << "'" << c.value << "'";
        EXPECT_EQ(logs.contains("parental_gate = '" + std::string(c.value) + "' is not a flag"), c.logged) << c.value;
    }
    ::unsetenv("SPARKLE_PARENTAL_GATE");
    writeFile("parental_gate = true\n");
    EXPECT_TRUE(parentalGate(settings_)) << "from the settings file";
}

}  // namespace
}  // namespace engine
