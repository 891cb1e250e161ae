/*
 * Checks how URLs leave the program: one opener keeps what it is given, another passes web URLs to
 * a desktop program, and a launch function starts that kind of child process. The fixture's trace
 * is shared by the opener tests, and the desktop opener gets a callback that records the argv, so
 * no browser starts here. The launch tests do start a real child and then poll until its pid is
 * gone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/desktop/DesktopUrlOpener.h"
#include "engine/platform/recording/RecordingUrlOpener.h"

namespace engine {
namespace {

using Argv = std::vector<std::string>;

class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        trace_.startCapture();
    }
    Trace trace_;
};

TEST_F(UrlOpenerTest, RecordingOpenerKeepsAndTracesEveryUrl) {
    RecordingUrlOpener opener;
    opener.setTrace(&trace_);
    opener.open("market://search?q=pub:Brightfern+Studio");
    opener.open("http://127.0.0.1:8080/privacy/");
    EXPECT_EQ(opener.opened(), (Argv{"market://search?q=pub:Brightfern+Studio", "http://127.0.0.1:8080/privacy/"}));
    auto events = trace_.capturedOfKind("url");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], R"({"t":0,"ev":"url","url":"market://search?q=pub:Brightfern+Studio"})");
}

TEST_F(UrlOpenerTest, DesktopOpenerStartsABrowserOnlyForWebUrlsWhenAllowed) {
    struct Case {
        const char* url;
        bool allowed;
        bool spawns;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/privacy/", true, true},
        {"https://example.org/a?b=c d", true, false},  // a space: not a URL to hand on
        {"HTTPS://example.org/", true, true},
        {"market://details?id=net.rezuduvevovezore.SparkleAtelier", true, false},
        {"market://search?q=pub:Brightfern+Studio", true, false},
        {"file:///etc/passwd", true, false},
        {"javascript:alert(1)", true, false},
        {"http://", true, false},
        {"http://x\n--help", true, false},
        {"", true, false},
        {"http://127.0.0.1:8080/privacy/", false, false},
        {"market://details?id=x", false, false},
    };
    for (const Case& c : cases) {
        std::vector<Argv> spawned;
        DesktopUrlOpener opener(c.allowed, [&](const Argv& argv) { spawned.push_back(argv); });
        opener.setTrace(&trace_);
        // The count below is one per case, so the capture is restarted; events kept from earlier
        // URLs would make it grow.
        trace_.stopCapture();
        trace_.startCapture();
        opener.open(c.url);
        // Refused URLs leave a trace event too: it shows the request, not whether a browser was
        // started.
        EXPECT_EQ(trace_.capturedOfKind("url").size(), 1u) << c.url;
        if (c.spawns) {
            ASSERT_EQ(spawned.size(), 1u) << c.url;
            // The URL is a single argv element with its spelling kept, so HTTPS stays in capitals.
            EXPECT_EQ(spawned[0], (Argv{"xdg-open", c.url}));
        } else {
            EXPECT_TRUE(spawned.empty()) << c.url;
        }
    }
}

// A zombie still answers kill(pid, 0); a reaped child is gone (ESRCH).
bool reapedWithin(pid_t pid, std::chrono::seconds limit) {
    // A steady clock keeps the limit right even if the wall time is changed during the wait.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // errno means something only after kill has failed, hence the order of the two tests.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(SpawnDetached, ChildRunsWithoutAShellAndIsReaped) {
    // Shell syntax in an argument stays a plain argument: `true` ignores it and exits 0.
    pid_t pid = spawnDetached({"true", "; touch /tmp/should-not-exist-$$"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(reapedWithin(pid, std::chrono::seconds(10)));
}

TEST(SpawnDetached, UnknownProgramIsLoggedAndReturnsMinusOne) {
#if defined(SPARKLE_UNDER_EMULATION)
    GTEST_SKIP() << "qemu's user-mode emulation runs vfork as fork, so the failed exec cannot reach the parent";
#endif
    // The errors are expected, so they stay off stderr until the last line turns it on again for
    // later tests.
    setLogToStderr(false);
    LogCapture logs;
    EXPECT_EQ(spawnDetached({"sparkle-no-such-program-xyz"}), -1);
    // An empty argv names no program and gives the same -1.
    EXPECT_EQ(spawnDetached({}), -1);
    EXPECT_TRUE(logs.contains("cannot start sparkle-no-such-program-xyz"));
    setLogToStderr(true);
}

}  // namespace
}  // namespace engine
