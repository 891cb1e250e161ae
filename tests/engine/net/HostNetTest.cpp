// The host-carried HTTP client and downloader against a fake host that answers when the test
// says so: what the host is asked, how its replies become completions at a frame boundary,
// the limits checked again on the engine side, and shutdown.

#include "engine/net/host/HostNet.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/TaskQueue.h"
#include "engine/net/PartialFile.h"

namespace {

namespace fs = std::filesystem;

// Records what the engine asks and keeps the replies until the test calls answer(), so the test
// decides when and in what order requests finish. The index n counts the requests of every client
// and downloader that uses this host.
class FakeHost final : public engine::HostHttp {
public:
    void start(const engine::HostRequest& request, Reply reply) override {
        requests.push_back(request);
        // Replies are filed under the id the engine chose, so a repeated id would overwrite the
        // earlier reply.
        replies[request.id] = std::move(reply);
    }
    // Cancelling is just noted and the reply stays stored, which lets a test answer a cancelled
    // request and so stage a late report.
    void cancel(std::uint64_t id) override { cancelled.push_back(id); }

    // Answers the n-th request, from another thread as a real host does.
    void answer(std::size_t n, engine::HostReply reply) {
        // Both at() calls throw if the request was not made, so a wrong index fails the test
        // instead of calling an empty function.
        Reply done = replies.at(requests.at(n).id);
        // The join means the reply has been fully handled when answer() returns. The test needs no
        // waiting, and the lambda may capture locals by reference.
        std::thread([&] { done(std::move(reply)); }).join();
    }

    // In order of arrival. References into this vector are good only until the next start(), which
    // may move the elements.
    std::vector<engine::HostRequest> requests;
    std::map<std::uint64_t, Reply> replies;
    std::vector<std::uint64_t> cancelled;
};

// The values differ from one another so that a swapped setting shows, and a body limit of 100 lets
// 101 bytes count as too much.
engine::NetConfig smallLimits() {
    engine::NetConfig config;
    config.bodyLimit = 100;
    config.connectTimeout = 3;
    config.stallFloor = 7;
    config.stallSeconds = 2;
    return config;
}

// Also used for replies that are not a success, such as status 404 or 0; what it stands for is a
// reply without an error text.
engine::HostReply ok(std::string body, int status = 200) {
    engine::HostReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The test thread plays the engine's frame: host replies arrive on another thread, and completions
// run when the test calls queue_.runPending().
class HostNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        std::string pattern = (fs::temp_directory_path() / "sparkle-hostnet-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern must be writable and holds the
        // real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(dir_, ec);
        engine::setLogToStderr(true);
    }

    // Directory order is unspecified, so comparing the result with a list is reliable for at most
    // one name.
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }

    // Shared with the engine side; the test's own reference keeps the host usable after a client
    // is destroyed.
    std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
    engine::TaskQueue queue_;
    fs::path dir_;
};

TEST_F(HostNetTest, RequestCarriesTheSettingsAndCompletesOnlyAtAFrame) {
    auto client = engine::makeHostHttpClient(queue_, host_, smallLimits());
    // Replaces the 3 from smallLimits(), while the stall settings are expected to come through
    // unchanged.
    client->setConnectTimeout(4.5);
    std::optional<engine::HttpResponse> got;
    client->getWithBodyLimit("http://127.0.0.1:9/rules.txt", "rules", 50, [&](const engine::HttpResponse& r) { got = r; });
    client->get("https://example.invalid/a", "a", [](const engine::HttpResponse&) {});

    ASSERT_EQ(host_->requests.size(), 2u);
    const engine::HostRequest& r = host_->requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.url, "http://127.0.0.1:9/rules.txt");
    EXPECT_EQ(r.bodyLimit, 50u);                    // the request's own limit, smaller
    EXPECT_EQ(host_->requests[1].bodyLimit, 100u);  // the client's
    EXPECT_DOUBLE_EQ(r.connectTimeout, 4.5);
    EXPECT_EQ(r.stallFloor, 7);
    EXPECT_EQ(r.stallSeconds, 2);
    EXPECT_EQ(r.maxRedirects, 5);
    // With no file named, the body comes back inside the reply; a download gives the host a path
    // to write to instead.
    EXPECT_TRUE(r.file.empty());
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "User-Agent");
    EXPECT_NE(r.id, host_->requests[1].id);
    EXPECT_EQ(client->pendingRequests(), 2u);

    host_->answer(0, ok("hello"));
    EXPECT_FALSE(got);  // not before the frame
    // The count falls when the host answers, not when the callback runs: one of the two requests
    // is done although got is still empty.
    EXPECT_EQ(client->pendingRequests(), 1u);
    queue_.runPending();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->succeeded());
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hello");
    EXPECT_EQ(got->tag, "rules");
}

TEST_F(HostNetTest, RepliesBecomeResponsesWithTheLimitCheckedAgain) {
    struct Case {
        const char* name;
        engine::HostReply reply;
        int status;
        std::string body;
        std::string error;  // a part of the error, empty for success
    };
    engine::HostReply limit;
    limit.limitHit = true;
    engine::HostReply refused;
    refused.error = "connection refused";
    // The body of 101 bytes comes with status 200 and no limitHit, so the engine's own check
    // against 100 has to catch it, and both status and body are dropped.
    const std::vector<Case> cases = {
        {"success", ok("x"), 200, "x", ""},
        {"error status keeps its body", ok("gone", 404), 404, "gone", ""},
        {"the host stopped at the limit", limit, 0, "", "limit of 100 bytes"},
        {"the host handed back too much", ok(std::string(101, 'x')), 0, "", "limit of 100 bytes"},
        {"no answer", refused, 0, "", "connection refused"},
        {"no status", ok("", 0), 0, "", "no HTTP status"},
    };
    auto client = engine::makeHostHttpClient(queue_, host_, smallLimits());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::optional<engine::HttpResponse> got;
        client->get("http://h/x", "t", [&](const engine::HttpResponse& r) { got = r; });
        // One client serves the whole table, so case i is also request i at the host.
        host_->answer(i, cases[i].reply);
        queue_.runPending();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, cases[i].status);
        EXPECT_EQ(got->body, cases[i].body);
        if (cases[i].error.empty()) {
            // This branch includes the 404 case: succeeded() says that an HTTP answer arrived, not
            // that its status was a good one.
            EXPECT_TRUE(got->succeeded()) << got->error;
        } else {
            EXPECT_NE(got->error.find(cases[i].error), std::string::npos) << got->error;
        }
    }
}

TEST_F(HostNetTest, OtherSchemesNeverReachTheHost) {
    auto client = engine::makeHostHttpClient(queue_, host_, smallLimits());
    auto downloader = engine::makeHostDownloader(queue_, host_, smallLimits());
    std::optional<engine::HttpResponse> got;
    client->get("file:///etc/passwd", "t", [&](const engine::HttpResponse& r) { got = r; });
    std::string error;
    engine::DownloadCallbacks callbacks;
    callbacks.onError = [&](const engine::DownloadUnit&, const std::string&, const std::string& e) { error = e; };
    // The unit's destination lies in the temporary directory, so a file created before the scheme
    // check would show up in the last expectation.
    downloader->download({{"ftp://h/a.png", (dir_ / "a.png").string(), "a", 0}}, "b", callbacks);
    queue_.runPending();
    EXPECT_TRUE(host_->requests.empty());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    EXPECT_NE(got->error.find("refused"), std::string::npos);
    EXPECT_NE(error.find("refused"), std::string::npos);
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(HostNetTest, ShutdownCancelsAtTheHostAndDropsEveryLateReport) {
    auto client = engine::makeHostHttpClient(queue_, host_, smallLimits());
    int completions = 0;
    client->get("http://h/a", "a", [&](const engine::HttpResponse&) { ++completions; });
    client->get("http://h/b", "b", [&](const engine::HttpResponse&) { ++completions; });
    // This completion is already waiting in the queue when shutdown comes, and it must be dropped
    // there as well.
    host_->answer(0, ok("posted before shutdown"));
    client->shutdown();
    // Request 0 has been answered, so request 1 is the one left to cancel.
    EXPECT_EQ(host_->cancelled, std::vector<std::uint64_t>{host_->requests[1].id});
    EXPECT_EQ(client->pendingRequests(), 0u);
    host_->answer(1, ok("after shutdown"));
    queue_.runPending();
    EXPECT_EQ(completions, 0);

    // A reply that comes after the client is gone finds nothing and does nothing.
    client->get("http://h/c", "c", [&](const engine::HttpResponse&) { ++completions; });
    // The request above was made after shutdown and still reached the host, or answer(2) would
    // throw for lack of a third request. Here the client is destroyed with that request open,
    // without a shutdown() call first.
    client.reset();
    host_->answer(2, ok("late"));
    queue_.runPending();
    EXPECT_EQ(completions, 0);
}

// Collects each unit's outcome in results_ under its id. A missing entry means that no callback
// ran, which differs from an empty string.
class HostDownloadTest : public HostNetTest {
protected:
    void SetUp() override {
        HostNetTest::SetUp();
        downloader_ = engine::makeHostDownloader(queue_, host_, smallLimits());
        callbacks_.onSuccess = [this](const engine::DownloadUnit& u, const std::string&) { results_[u.id] = ""; };
        callbacks_.onError = [this](const engine::DownloadUnit& u, const std::string&, const std::string& e) {
            // An error without text is stored as a question mark, because an empty string would
            // read as success.
            results_[u.id] = e.empty() ? "?" : e;
        };
    }
    void TearDown() override {
        // The downloader goes first, while the directory with its temporary files and the objects
        // its callbacks use still exist.
        downloader_.reset();
        HostNetTest::TearDown();
    }

    std::string dest(const char* name) const { return (dir_ / name).string(); }

    // Writes `bytes` where the host was told to and reports `written` of them with `status`.
    void hostWrites(std::size_t n, const std::string& bytes, int status = 200, std::optional<std::uint64_t> written = {}) {
        const std::string& file = host_->requests.at(n).file;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the host reports them.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        engine::HostReply reply;
        reply.status = status;
        // Defaults to the true size; passing another number makes the host's count disagree with
        // the file.
        reply.written = written.value_or(bytes.size());
        host_->answer(n, reply);
    }

    std::unique_ptr<engine::Downloader> downloader_;
    engine::DownloadCallbacks callbacks_;
    std::map<std::string, std::string> results_;  // unit id -> error, empty for success
};

TEST_F(HostDownloadTest, ACompleteAnswerIsRenamedIntoPlace) {
    // An existing file at the destination shows that a finished download replaces it.
    std::ofstream(dest("a.png")) << "old";
    downloader_->download({{"http://h/a.png", dest("a.png"), "a", 0}}, "batch", callbacks_);
    ASSERT_EQ(host_->requests.size(), 1u);
    const std::string temporary = host_->requests[0].file;
    // Being in the destination's own directory keeps the final rename within one file system.
    EXPECT_EQ(fs::path(temporary).parent_path(), dir_);
    EXPECT_NE(temporary.find(engine::kPartialMarker), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(temporary));  // made by the engine, empty, for the host to fill
    EXPECT_EQ(fs::file_size(temporary), 0u);

    hostWrites(0, "new picture");
    queue_.runPending();
    EXPECT_EQ(results_["a"], "");
    std::ifstream in(dest("a.png"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new picture");
    // A single name left over shows that the temporary was moved and not copied.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"a.png"});
}

TEST_F(HostDownloadTest, AFailedUnitLeavesNoFileAndKeepsTheOldOne) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::optional<std::uint64_t> written;
        bool limitHit;
        const char* error;
    };
    // Each case breaks one thing. The 404 page is complete and correctly counted, the 60 bytes are
    // under the limit but flagged by the host, the 101 bytes are over it but unflagged, and the
    // last host claims 5 bytes where the file holds 3. The text "wrote 3" shows that the engine
    // measures the file itself.
    const std::vector<Case> cases = {
        {"error status", "not found page", 404, {}, false, "HTTP status 404"},
        {"the host stopped at the limit", std::string(60, 'x'), 200, {}, true, "limit of 100 bytes"},
        {"the host wrote past the limit", std::string(101, 'x'), 200, {}, false, "limit of 100 bytes"},
        {"the host miscounted", "abc", 200, 5u, false, "wrote 3"},
    };
    std::ofstream(dest("keep.png")) << "old";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Without this, a result from the previous case could satisfy the count check below.
        results_.clear();
        // The same id and destination are used in each round, so a failed download must not block
        // the next one.
        downloader_->download({{"http://h/keep.png", dest("keep.png"), "k", 0}}, "b", callbacks_);
        const std::string& file = host_->requests.at(i).file;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << cases[i].bytes;
        engine::HostReply reply;
        reply.status = cases[i].status;
        reply.written = cases[i].written.value_or(cases[i].bytes.size());
        reply.limitHit = cases[i].limitHit;
        host_->answer(i, reply);
        queue_.runPending();
        ASSERT_EQ(results_.count("k"), 1u);
        EXPECT_NE(results_["k"].find(cases[i].error), std::string::npos) << results_["k"];
        EXPECT_EQ(filesInDir(), std::vector<std::string>{"keep.png"});
        std::ifstream in(dest("keep.png"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    }
}

TEST_F(HostDownloadTest, AUnitLimitBelowTheDownloadersIsPassedOnAndHeld) {
    // The last field is the unit's own byte limit. Units that give 0 fall under the downloader's
    // 100, as the failure cases above show.
    downloader_->download({{"http://h/s.png", dest("s.png"), "s", 10}}, "b", callbacks_);
    ASSERT_EQ(host_->requests.size(), 1u);
    EXPECT_EQ(host_->requests[0].bodyLimit, 10u);
    // 11 bytes would pass the downloader's limit of 100, so the error has to come from the unit's
    // 10.
    hostWrites(0, std::string(11, 'x'));
    queue_.runPending();
    EXPECT_NE(results_["s"].find("limit of 10 bytes"), std::string::npos);
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(HostDownloadTest, ShutdownRemovesTheTemporaryFilesAndNoReportRuns) {
    downloader_->download({{"http://h/a.png", dest("a.png"), "a", 0}, {"http://h/b.png", dest("b.png"), "b", 0}},
                          "b", callbacks_);
    ASSERT_EQ(host_->requests.size(), 2u);
    EXPECT_EQ(downloader_->pendingRequests(), 2u);
    downloader_->shutdown();
    EXPECT_EQ(host_->cancelled.size(), 2u);
    // Checked before any frame runs: shutdown() itself has to delete both temporary files.
    EXPECT_TRUE(filesInDir().empty());
    // A success the host still reports after shutdown renames nothing into place.
    engine::HostReply reply;
    reply.status = 200;
    host_->answer(0, reply);
    queue_.runPending();
    // Neither callback runs for units ended by shutdown, so a caller gets no error for them
    // either.
    EXPECT_TRUE(results_.empty());
    EXPECT_TRUE(filesInDir().empty());
}

}  // namespace
