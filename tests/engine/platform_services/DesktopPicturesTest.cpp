// What the desktop stands in for: the pictures folder it saves photos into (never replacing a
// file) and the notices it shows in the window.

#include "engine/platform/desktop/DesktopPictures.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/platform/desktop/DesktopUrlOpener.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary folder, and the environment variables of the lookup restored afterwards.
class DesktopPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sparkle-pictures-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char* name : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            if (v) saved_[name] = v;
            ::unsetenv(name);
        }
        setLogToStderr(false);
    }
    void TearDown() override {
        for (const char* name : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"}) {
            auto it = saved_.find(name);
            if (it != saved_.end())
                ::setenv(name, it->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
        setLogToStderr(true);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path photo(const std::string& bytes = "\x89PNG fake photo bytes") {
        fs::path p = dir_ / "GalleryImageName.png";
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // 1 May 2024, 14:03:22 local time.
    static std::time_t when() {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 4;
        t.tm_mday = 1;
        t.tm_hour = 14;
        t.tm_min = 3;
        t.tm_sec = 22;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }

    fs::path dir_;
    std::map<std::string, std::string> saved_;
};

TEST_F(DesktopPicturesTest, ThePicturesFolderComesFromTheEnvironmentTheUserDirsFileOrHome) {
    const std::string home = (dir_ / "home").string();
    struct Case {
        const char* what;
        const char* environment;  // XDG_PICTURES_DIR, or nullptr
        const char* userDirs;     // the user-dirs file, or nullptr for none
        std::string expected;
    };
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, home + "/Pictures"},
        {"the environment", "/srv/photos", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/photos"},
        {"a relative environment value is ignored", "photos", nullptr, home + "/Pictures"},
        {"the user-dirs file under $HOME", nullptr, "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder"},
        {"the user-dirs file, absolute", nullptr, "XDG_PICTURES_DIR=\"/data/pics\"\n", "/data/pics"},
        {"a malformed line is ignored", nullptr, "XDG_PICTURES_DIR=Bilder\nXDG_PICTURES_DIR=\"~/x\"\n",
         home + "/Pictures"},
    };
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    for (const Case& c : cases) {
        if (c.environment)
            ::setenv("XDG_PICTURES_DIR", c.environment, 1);
        else
            ::unsetenv("XDG_PICTURES_DIR");
        fs::remove_all(dir_ / "config");
        if (c.userDirs) {
            fs::create_directories(dir_ / "config");
            std::ofstream(dir_ / "config" / "user-dirs.dirs") << c.userDirs;
        }
        EXPECT_EQ(picturesDirectory(), c.expected) << c.what;
    }
    ::unsetenv("XDG_PICTURES_DIR");
    ::unsetenv("HOME");
    std::string why;
    EXPECT_EQ(picturesDirectory(&why), std::nullopt);
    EXPECT_FALSE(why.empty());
}

TEST_F(DesktopPicturesTest, APhotoIsCopiedUnderTheDateAndTimeAndNothingIsEverReplaced) {
    const fs::path source = photo();
    const fs::path folder = dir_ / "Pictures" / "Sparkle Atelier";  // made on the first save
    std::optional<std::string> first = copyPictureInto(source, folder, "Sparkle Atelier", when());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (folder / "Sparkle Atelier 2024-05-01 14-03-22.png").string());
    EXPECT_EQ(readAll(*first), readAll(source));

    // The same second again, and a name already taken by a link: new names, the others untouched.
    const fs::path outside = dir_ / "outside.txt";
    std::ofstream(outside) << "keep me";
    fs::create_symlink(outside, folder / "Sparkle Atelier 2024-05-01 14-03-22 (2).png");
    std::optional<std::string> third = copyPictureInto(source, folder, "Sparkle Atelier", when());
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, (folder / "Sparkle Atelier 2024-05-01 14-03-22 (3).png").string());
    EXPECT_EQ(readAll(outside), "keep me");
    EXPECT_EQ(readAll(*first), readAll(source));
}

TEST_F(DesktopPicturesTest, ASourceThatIsNotAPlainFileSavesNothing) {
    const fs::path folder = dir_ / "out";
    fs::create_directories(dir_ / "adir");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(photo(), dir_ / "link.png");
    for (const fs::path& source : {dir_ / "missing.png", dir_ / "adir", dir_ / "fifo", dir_ / "link.png"}) {
        std::string why;
        EXPECT_EQ(copyPictureInto(source, folder, "Sparkle Atelier", when(), &why), std::nullopt) << source;
        EXPECT_NE(why.find(source.string()), std::string::npos) << why;
    }
    EXPECT_FALSE(fs::exists(folder)) << "nothing is made for a photo that cannot be read";
}

TEST(DesktopNotices, ANoticeIsLoggedAndShownForFourSecondsAtMostThreeAtOnce) {
    double now = 0;
    DesktopNotices notices([&now] { return now; });
    setLogToStderr(false);
    LogCapture logs;
    notices.post("would open: market://details?id=a");
    EXPECT_TRUE(logs.contains("desktop: would open: market://details?id=a"));
    now = 3.9;
    notices.post("b");
    EXPECT_EQ(notices.showing(), (std::vector<std::string>{"would open: market://details?id=a", "b"}));
    now = 4.0;
    EXPECT_EQ(notices.showing(), (std::vector<std::string>{"b"}));
    for (const char* t : {"c", "d", "e"}) notices.post(t);
    EXPECT_EQ(notices.showing(), (std::vector<std::string>{"c", "d", "e"}));
    now = 10;
    EXPECT_TRUE(notices.showing().empty());
    setLogToStderr(true);
}

TEST(DesktopNotices, EveryUrlTheDesktopOpenerIsGivenGetsANotice) {
    const struct {
        const char* url;
        bool allowed;
        const char* notice;
    } cases[] = {
        {"market://details?id=net.rezuduvevovezore.SparkleAtelier", true,
         "would open: market://details?id=net.rezuduvevovezore.SparkleAtelier"},
        {"http://127.0.0.1:8080/privacy/", false, "would open: http://127.0.0.1:8080/privacy/"},
        {"http://127.0.0.1:8080/privacy/", true, "opening in the browser: http://127.0.0.1:8080/privacy/"},
        {"http://x\n--help", true, "would open: http://x?--help"},
    };
    setLogToStderr(false);
    for (const auto& c : cases) {
        DesktopNotices notices([] { return 0.0; });
        DesktopUrlOpener opener(c.allowed, [](const std::vector<std::string>&) {});
        opener.setNotices(&notices);
        opener.open(c.url);
        EXPECT_EQ(notices.showing(), std::vector<std::string>{c.notice}) << c.url;
    }
    setLogToStderr(true);
}

}  // namespace
}  // namespace engine
