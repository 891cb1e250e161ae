// Asset lookup through the root and the search paths, missing assets, settings precedence,
// and the files the program writes.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/OutputFile.h"
#include "engine/platform/Settings.h"
#include "tests/engine/support/NonRegularFiles.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Checks lookup, writing and settings against real files in the temporary directory. SetUp()
// builds a small asset tree for each test in which every file contains its own relative path, so
// reading an asset also tells which file was found. The file system under test gets the tree as
// its root, then the search paths in a fixed order, and reports to the fixture's trace. TearDown()
// deletes the tree, so whatever a test puts elsewhere it must remove itself. The settings test
// stands apart and makes its own directory.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side from sharing a tree.
        root_ = fs::temp_directory_path() / ("sparkle-fs-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name.
        fs::remove_all(root_);
        for (const char* f : {"top.png", "misc/a.png", "sounds/bg.mp3", "sounds/sounds/deep.mp3", "scenes/a.png",
                              "Armatures/x.csb", "misc/sub dir/with space.png"})
            write(f, f);
        files_.setTrace(&trace_);
        files_.setAssetRoot(root_.string());
        // The order matters: "a.png" is in both misc and scenes, and the earlier path wins.
        for (const char* p : {"Armatures", "misc", "scenes", "sounds"}) files_.addSearchPath(p);
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& content) {
        // An ofstream does not create folders, so they have to be there first. The unnamed stream
        // closes at the end of its statement, so the content is on disk on return.
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel) << content;
    }
    fs::path root_;
    // Declared before files_, which is given a pointer to it, so it is destroyed after files_.
    Trace trace_;
    FileSystem files_;
};

TEST_F(FileSystemTest, NamesResolveAgainstTheRootFirstThenEachSearchPathInOrder) {
    struct Case {
        const char* name;
        const char* found;  // relative to the root; nullptr for not found
    };
    // A name with a folder is joined whole to each search path: "sounds/deep.mp3" is not below the
    // root itself, so it is found as sounds/sounds/deep.mp3.
    const Case cases[] = {
        {"top.png", "top.png"},
        {"a.png", "misc/a.png"},                  // misc comes before scenes
        {"misc/a.png", "misc/a.png"},             // the root itself
        {"sounds/bg.mp3", "sounds/bg.mp3"},       // root first ...
        {"bg.mp3", "sounds/bg.mp3"},              // ... or through the search path
        {"sounds/deep.mp3", "sounds/sounds/deep.mp3"},
        {"x.csb", "Armatures/x.csb"},
        {"sub dir/with space.png", "misc/sub dir/with space.png"},
        {"nothing.png", nullptr},
        {"", nullptr},
        {"misc", nullptr},  // a folder is not an asset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = files_.resolve(c.name);
        if (!c.found) {
            EXPECT_FALSE(got);
        } else {
            ASSERT_TRUE(got);
            // Compared as paths rather than as strings, so a doubled separator makes no
            // difference.
            EXPECT_EQ(fs::path(*got), root_ / c.found);
        }
    }
    // The content is the file's own path, which shows that read() picks the same file as
    // resolve().
    EXPECT_EQ(files_.read("a.png"), std::optional<std::string>("misc/a.png"));
}

TEST_F(FileSystemTest, AbsolutePathsAreTakenAsTheyAre) {
    std::string abs = (root_ / "top.png").string();
    EXPECT_EQ(files_.resolve(abs), abs);
    EXPECT_FALSE(files_.resolve((root_ / "gone.png").string()));
}

TEST_F(FileSystemTest, AMissingAssetIsLoggedAndTracedOncePerName) {
    LogCapture logs;
    // Keeps the expected messages out of the test output; the capture above still receives them.
    // The setting is global, so it is turned on again at the end.
    setLogToStderr(false);
    trace_.startCapture();
    EXPECT_FALSE(files_.read("gone.png"));
    EXPECT_FALSE(files_.read("gone.png"));
    EXPECT_FALSE(files_.read("other.png"));
    auto missing = trace_.capturedOfKind("missing");
    // Three reads but two names: the second read of "gone.png" adds no entry.
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_NE(missing[0].find("\"file\":\"gone.png\""), std::string::npos);
    EXPECT_EQ(std::count_if(logs.lines().begin(), logs.lines().end(),
                            [](const std::string& l) { return l.find("gone.png") != std::string::npos; }),
              1);
    setLogToStderr(true);
}

TEST_F(FileSystemTest, ARelativeWritableDirectoryIsMadeAbsolute) {
    files_.setWritableDir("relative/data");
    EXPECT_TRUE(fs::path(files_.writablePath("GalleryImageName.png")).is_absolute());
    EXPECT_EQ(fs::path(files_.writablePath("x.png")), fs::current_path() / "relative" / "data" / "x.png");
    // This folder lies in the current directory, out of TearDown()'s reach. With an error code,
    // remove_all() does not throw if the removal fails.
    std::error_code ec;
    fs::remove_all(fs::current_path() / "relative", ec);
}

TEST_F(FileSystemTest, TheWritableDirectoryIsCreatedOnFirstUse) {
    // Neither level exists in the new tree, so the parent has to be created as well.
    files_.setWritableDir((root_ / "data" / "deeper").string());
    std::string p = files_.writablePath("adImage.png");
    EXPECT_TRUE(fs::is_directory(root_ / "data" / "deeper"));
    EXPECT_EQ(fs::path(p), root_ / "data" / "deeper" / "adImage.png");
}

std::string contentOf(const fs::path& p) {
    std::ifstream in(p);
    // Stream buffer iterators take every character, white space included. A file that cannot be
    // opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FileSystemTest, AnOutputFileReplacesOnlyARegularFileOrMakesOne) {
    // Longer than the new text, so that writing over it without cutting it off would leave a tail
    // and fail the comparison.
    write("old.txt", "previous, longer text");
    for (const char* name : {"old.txt", "new.txt"}) {
        SCOPED_TRACE(name);
        OutputFile out;
        ASSERT_TRUE(out.open((root_ / name).string())) << out.error();
        out.write("line\n");
        EXPECT_TRUE(out.close()) << out.error();
        EXPECT_EQ(contentOf(root_ / name), "line\n");
    }
    for (const testfiles::NonRegularFile& f : testfiles::makeNonRegularFiles(root_.string())) {
        SCOPED_TRACE(f.kind);
        std::string why;
        EXPECT_FALSE(replaceableFile(f.path, &why));
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
        OutputFile out;
        EXPECT_FALSE(out.open(f.path));
        // open() gives the same reason as replaceableFile(), so a caller may ask either one.
        EXPECT_EQ(out.error(), why);
        // Writing after a failed open must do nothing, and close() must still report the failure.
        out.write("never");
        EXPECT_FALSE(out.close());
        EXPECT_EQ(testfiles::nodeKind(f.path), f.kind) << "the node was replaced";
    }
    EXPECT_EQ(contentOf(root_ / "linked-file"), "kept") << "written through the link";
}

TEST_F(FileSystemTest, AnOutputFileThatCouldNotBeWrittenWholeSaysSoAtClose) {
    // A file size limit makes writes past 100 bytes fail (EFBIG) as a full disk would.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit and leaves the hard one, so the old value can be put back without
    // privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    OutputFile out;
    bool opened = out.open((root_ / "big.txt").string());
    out.write(std::string(50, 'a'));
    // Flushing sends the first 50 bytes out while they still fit. The next 200 would make 250,
    // past the limit of 100.
    bool flushed = out.flush();
    out.write(std::string(200, 'b'));
    bool closed = out.close();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The results are checked from here on, since the limit and the ignored signal hold for the
    // whole process, the test's own output included.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(flushed) << "the first 50 bytes fit";
    EXPECT_FALSE(closed);
    EXPECT_NE(out.error().find("cannot write " + (root_ / "big.txt").string()), std::string::npos) << out.error();
}

TEST(Settings, CommandLineBeatsEnvironmentBeatsFile) {
    auto dir = fs::temp_directory_path() / ("sparkle-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "settings.conf") << "# comment\nalpha = from file\nbeta=file\n\ngamma = 3.5\nbroken line\n";
    Settings s;
    setLogToStderr(false);
    // "broken line" has no equals sign, so loading returns false, yet the good lines are kept:
    // gamma is read as 3.5 below.
    EXPECT_FALSE(s.loadFile((dir / "settings.conf").string())) << "the malformed line is reported";
    setLogToStderr(true);
    ::setenv("SPARKLE_TEST_BETA", "env", 1);
    ::setenv("SPARKLE_TEST_ALPHA", "env", 1);
    s.bindEnvironment("beta", "SPARKLE_TEST_BETA");
    s.bindEnvironment("alpha", "SPARKLE_TEST_ALPHA");
    // Now alpha is set in all three sources, beta in the environment and the file, and gamma in
    // the file alone, so each lookup below shows one rank.
    s.setFromCommandLine("alpha", "cli");
    EXPECT_EQ(s.getOr("alpha", "-"), "cli");
    EXPECT_EQ(s.getOr("beta", "-"), "env");
    EXPECT_DOUBLE_EQ(s.getNumber("gamma", 0), 3.5);
    EXPECT_EQ(s.getOr("delta", "default"), "default");
    // A settings file that does not exist is no error, unlike a malformed one.
    EXPECT_TRUE(s.loadFile((dir / "absent.conf").string()));
    ::unsetenv("SPARKLE_TEST_BETA");
    ::unsetenv("SPARKLE_TEST_ALPHA");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace engine
