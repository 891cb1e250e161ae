// The promotion server as the other network tests rely on it: what it serves, where generated
// pictures override the fixture, and its control path.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/net/curl/CurlHttpClient.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::HttpResponse;

// client_ is declared in the derived class, so it is built after the base's queue_ and destroyed
// before it. TearDown() stops the server while the client still exists.
class PromoServerTest : public nettest::NetTest {
protected:
    std::optional<HttpResponse> fetch(const std::string& target) {
        std::optional<HttpResponse> got;
        client_->get(target, "t", [&](const HttpResponse& r) { got = r; });
        // Gives up after pumpUntil()'s default 5 seconds and then returns an empty optional.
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
    // Built inside the test because the expected text contains the base URL, which is known only
    // after SetUp() has started the server.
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
        // Holds for error answers and pictures as well: the placeholder must not reach a client in
        // any of these bodies.
        EXPECT_EQ(got->body.find(promo::kHostToken), std::string::npos);
    }
}

TEST_F(PromoServerTest, AnImagesFolderOverridesTheFixturePictures) {
    // mkdtemp() writes the chosen name over the X characters in place, so it needs a writable
    // buffer; afterwards `pattern` is the folder's path.
    std::string pattern = (fs::temp_directory_path() / "sparkle-promo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    { std::ofstream(fs::path(pattern) / "new_apps.png") << "generated strip"; }
    // The server from SetUp() runs without an images folder, so it is restarted with one. url()
    // asks for the base URL on each call and so follows a changed port.
    server_.stop();
    promo::ServerOptions options;
    options.root = PROMO_SERVER_FIXTURE_DIR;
    options.images = pattern;
    ASSERT_TRUE(server_.start(options));

    // The folder holds only new_apps.png, so that picture comes from it while exit_apps.png falls
    // back to the fixture root.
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
    // The request answered with 503 counts as a hit, and it is the only one made for this path so
    // far; control requests are not counted against it.
    EXPECT_EQ(fetch(url("/_control/hits?path=" + rules))->body, "1\n");
    EXPECT_EQ(fetch(url("/_control/fault?path=" + rules + "&status=abc"))->status, 400);
    EXPECT_EQ(fetch(url("/_control/clear?path=" + rules))->status, 200);
    EXPECT_EQ(fetch(url(rules))->status, 200);

    std::string path;
    promo::Fault fault;
    std::string error;
    ASSERT_TRUE(promo::parseFaultOption("/a.png?delay=1.5&cut=1&redirect=http%3A%2F%2Fx%2Fy", path, fault, error));
    EXPECT_EQ(path, "/a.png");
    EXPECT_EQ(fault.delay, 1.5);
    EXPECT_TRUE(fault.cut);
    EXPECT_EQ(fault.redirect, "http://x/y");
    // An unknown key is refused rather than ignored, and the error names it.
    EXPECT_FALSE(promo::parseFaultOption("/a.png?colour=red", path, fault, error));
    EXPECT_NE(error.find("colour"), std::string::npos);
}

TEST_F(PromoServerTest, AHeldAnswerWaitsForTheReleaseAndLaterOnesPass) {
    const std::string rules = nettest::kStartRules;
    ASSERT_EQ(fetch(url("/_control/fault?path=" + rules + "&hold=1"))->status, 200);
    std::optional<HttpResponse> held;
    client_->get(url(rules), "held", [&](const HttpResponse& r) { held = r; });
    // The hit is counted before the answer goes out, so a count of 1 shows that the server has the
    // request and is holding it.
    ASSERT_TRUE(pumpUntil([&] { return server_.hits(rules) == 1; }));
    // Half a second stays below the one-second stall time in testConfig(); a longer hold could
    // make the client give up and complete with status 0.
    EXPECT_FALSE(pumpUntil([&] { return held.has_value(); }, 0.5)) << "answered without a release";
    ASSERT_EQ(fetch(url("/_control/release"))->status, 200);
    ASSERT_TRUE(pumpUntil([&] { return held.has_value(); }));
    EXPECT_EQ(held->status, 200);
    EXPECT_EQ(fetch(url(rules))->status, 200);
}

}  // namespace

namespace {

// Runs the promo-server program with `args`; its stdout is readable from `out`.
pid_t spawnServer(std::vector<std::string> args, int& out) {
    // Built before fork: the child of a threaded process may only make async-signal-safe calls.
    std::vector<char*> argv{const_cast<char*>(PROMO_SERVER_PROGRAM)};
    // The pointers borrow from `args`, a by-value parameter that lives until the function returns,
    // so they are valid in the child up to execv().
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    // A failed pipe and a failed fork both give the caller -1.
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t pid = ::fork();
    // The child's stdout becomes the pipe. If execv() fails, _exit(127) ends the child without
    // running the test program's exit handlers.
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execv(PROMO_SERVER_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The caller owns this read end and has to close it.
    out = pipeFds[0];
    return pid;
}

// Reads one line from `fd`, waiting at most `seconds`.
std::string readLine(int fd, double seconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable{fd, POLLIN, 0};
        // Polling in 50 ms slices keeps the overrun past the deadline small; time-outs and poll
        // errors alike just try again.
        if (::poll(&readable, 1, 50) <= 0) continue;
        // Reading byte by byte leaves whatever follows the newline in the pipe. End of input or
        // the deadline returns what has arrived so far.
        if (::read(fd, &c, 1) != 1 || c == '\n') break;
        line.push_back(c);
    }
    return line;
}

// The exit status of `pid`, waiting at most `seconds`; -1 when it is still running.
int waitExit(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // A child that overstays is killed and then reaped with a blocking wait, so no zombie is
        // left behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal also gives -1, so an expected 0 means the program caught SIGTERM and
    // exited normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(PromoServerTest, TheProgramPrintsItsUrlServesWithFaultsAndStopsOnSigterm) {
    int out = -1;
    // Port 0 lets the system pick a free port, so the printed line is the way to learn the
    // address.
    const pid_t pid = spawnServer({"--port", "0", "--quiet", "--fault", "/x?status=418"}, out);
    ASSERT_GT(pid, 0);
    const std::string base = readLine(out, 5.0);
    // rfind() from position 0 can only match at the start, which makes this a prefix test.
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;

    auto rules = fetch(base + nettest::kExitRules);
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->status, 200);
    EXPECT_NE(rules->body.find("<img>" + base + "/images/exit_apps.png</img>"), std::string::npos);
    EXPECT_EQ(fetch(base + "/x")->status, 418);

    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid, 5.0), 0);
    ::close(out);

    // Exit status 2 for a bad argument is distinct from the 127 of a program that could not be
    // run.
    const pid_t bad = spawnServer({"--port", "seventy"}, out);
    EXPECT_EQ(waitExit(bad, 5.0), 2);
    ::close(out);
}
