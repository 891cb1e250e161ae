/*
 * Runs the curl-backed client against a promotion server living in the same process and checks
 * what reaches the completion, the trace and the log. A request starts on the test thread, its
 * outcome is posted to queue_, and the completion runs when the test drains that queue through
 * runPending() or pumpUntil(). Tests therefore control the moment between posting and running,
 * which the shutdown and destruction cases depend on. Faults set on server_ before a request
 * decide how its answer goes wrong. Status 0 stands for no usable response, with the reason in the
 * error text.
 */
#include "engine/net/curl/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "tests/engine/net/NetTestSupport.h"

namespace {

using engine::HttpResponse;
using nettest::kExitRules;
using nettest::kStartRules;

// Tests keep their clients as locals, so a client is gone before the fixture's queue_ and trace_
// that makeClient() handed to it.
class HttpClientTest : public nettest::NetTest {
protected:
    std::unique_ptr<engine::HttpClient> makeClient() {
        auto client = engine::makeCurlHttpClient(queue_, nettest::testConfig());
        client->setTrace(&trace_);
        return client;
    }

    // Starts a GET (with a body limit of its own unless 0) and pumps frames until its
    // completion has run.
    std::optional<HttpResponse> fetch(engine::HttpClient& client, const std::string& target,
                                      double seconds = 5.0, size_t bodyLimit = 0) {
        // Still empty on return means the completion did not run within `seconds`. A failed
        // request does return a response, with status 0.
        std::optional<HttpResponse> got;
        auto done = [&](const HttpResponse& r) { got = r; };
        // A limit of 0 goes through plain get(), which leaves the client's configured 256 KiB
        // limit in charge.
        if (bodyLimit > 0)
            client.getWithBodyLimit(target, "Get Response", bodyLimit, done);
        else
            client.get(target, "Get Response", done);
        pumpUntil([&] { return got.has_value(); }, seconds);
        return got;
    }

    // Builds the body the server should send: the fixture file with its host tokens replaced by
    // the current base URL. The port is only known once the server runs, so the expected text
    // cannot be a constant.
    std::string servedRules(const char* path) {
        std::string text = nettest::readBytes(nettest::fixturePath(path));
        const std::string token(promo::kHostToken);
        // The search restarts at the beginning after each replacement, so the loop ends only as
        // long as the base URL does not itself contain the token.
        for (auto at = text.find(token); at != std::string::npos; at = text.find(token)) {
            text.replace(at, token.size(), server_.baseUrl());
        }
        return text;
    }
};

TEST_F(HttpClientTest, CompletionRunsOnTheMainThreadAtTheNextFrame) {
    auto client = makeClient();
    std::optional<HttpResponse> got;
    std::thread::id ranOn;
    client->get(url(kStartRules), "Get Response", [&](const HttpResponse& r) {
        got = r;
        ranOn = std::this_thread::get_id();
    });
    EXPECT_FALSE(got) << "the completion ran inside get()";

    // The worker has finished and posted, but nothing runs until the frame drains the queue.
    ASSERT_TRUE(waitForPosted());
    EXPECT_FALSE(got);
    EXPECT_TRUE(traced("http_done").empty()) << "http_done belongs where the completion runs";
    queue_.runPending();
    ASSERT_TRUE(got);
    // The completion runs on whichever thread calls runPending(), here the test's own.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(got->status, 200);
    EXPECT_TRUE(got->succeeded());
    EXPECT_EQ(got->tag, "Get Response");
    EXPECT_EQ(got->url, url(kStartRules));
    EXPECT_EQ(got->body, servedRules(kStartRules));
    // Proves that the fixture really holds a token to replace; without one, the comparison above
    // would pass with no substitution done.
    EXPECT_NE(got->body.find(server_.baseUrl() + "/images/start_promo.png"), std::string::npos);

    auto started = traced("http");
    auto done = traced("http_done");
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(done.size(), 1u);
    // The searched text spans two neighbouring fields, so it also pins their order in the trace
    // line.
    EXPECT_NE(started[0].find("\"url\":\"" + url(kStartRules) + "\",\"tag\":\"Get Response\""), std::string::npos);
    EXPECT_NE(done[0].find("\"url\":\"" + url(kStartRules) + "\",\"status\":200"), std::string::npos);
}

TEST_F(HttpClientTest, EachRequestKeepsItsOwnTagAndBody) {
    auto client = makeClient();
    std::vector<HttpResponse> got;
    client->get(url(kStartRules), "start", [&](const HttpResponse& r) { got.push_back(r); });
    client->get(url(kExitRules), "exit", [&](const HttpResponse& r) { got.push_back(r); });
    // Both requests are under way together and may finish in either order, so the loop below picks
    // the expected file by tag, not by position.
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    for (const auto& r : got) {
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, servedRules(r.tag == "start" ? kStartRules : kExitRules)) << r.tag;
    }
}

TEST_F(HttpClientTest, ServerFaultsGiveAStatusOrANoResponseCompletion) {
    struct Case {
        const char* path;  // where the fault is put
        promo::Fault fault;
        int status;             // expected status; 0: no response
        const char* errorPart;  // expected in the error text (status 0 only)
    };
    promo::Fault notFound;
    notFound.status = 404;
    promo::Fault serverError;
    serverError.status = 500;
    promo::Fault stall;
    // The delay also exceeds the 5 seconds fetch() waits, so a completion can only come from the
    // client giving up, not from the late answer.
    stall.delay = 10;  // far beyond the one-second stall floor
    promo::Fault cut;
    cut.cut = true;
    promo::Fault drop;
    drop.drop = true;
    promo::Fault oversize;
    // 1 MiB is four times the client's limit of 256 * 1024 = 262144 bytes, the number expected in
    // the error text.
    oversize.oversize = 1024 * 1024;
    // Same size, but with the length announced up front. The error must read the same whether the
    // excess is declared or only found while receiving.
    promo::Fault oversizeAnnounced = oversize;
    oversizeAnnounced.announce = true;
    promo::Fault toFile;
    // The first request is plain http and passes the scheme check in get(), so these redirects
    // show that the target of a redirect is restricted too.
    toFile.redirect = "file:///etc/passwd";
    promo::Fault toFtp;
    toFtp.redirect = "ftp://127.0.0.1/rules.txt";
    promo::Fault toRules;
    toRules.redirect = kExitRules;

    const Case cases[] = {
        {"/fault/404", notFound, 404, ""},
        {"/fault/500", serverError, 500, ""},
        {"/fault/stall", stall, 0, "Timeout"},
        {kStartRules, cut, 0, "Transferred a partial file"},
        {"/fault/drop", drop, 0, "Server returned nothing"},
        {"/fault/oversize", oversize, 0, "limit of 262144 bytes"},
        {"/fault/oversize-announced", oversizeAnnounced, 0, "limit of 262144 bytes"},
        {"/fault/to-file", toFile, 0, "not supported"},
        {"/fault/to-ftp", toFtp, 0, "not supported"},
        {"/fault/to-rules", toRules, 200, ""},
    };
    auto client = makeClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Capture restarts for each case, so the count of one http_done below belongs to this
        // request alone.
        trace_.startCapture();
        engine::LogCapture log;
        const std::string path = c.path;
        server_.clearFaults();
        server_.setFault(path, c.fault);
        auto got = fetch(*client, url(path));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        auto done = traced("http_done");
        ASSERT_EQ(done.size(), 1u);
        // The closing brace makes status the last field of the line and keeps a longer number with
        // the same leading digits from matching.
        EXPECT_NE(done[0].find("\"status\":" + std::to_string(c.status) + "}"), std::string::npos) << done[0];
        if (c.status == 0) {
            EXPECT_FALSE(got->succeeded());
            EXPECT_TRUE(got->body.empty());
            EXPECT_NE(got->error.find(c.errorPart), std::string::npos) << got->error;
            EXPECT_TRUE(log.contains(url(path))) << "a failure is logged with its URL";
            EXPECT_TRUE(log.contains(got->error)) << "and its reason";
        } else {
            // A 404 or 500 is a complete HTTP answer, so it arrives with its status and no error
            // text.
            EXPECT_TRUE(got->error.empty()) << got->error;
        }
        trace_.stopCapture();
    }
}

// The limit in force is the smaller of the request's and the client's. It is inclusive: 65536
// bytes pass a limit of 65536, and 65537 fail. A request limit of 1 MiB with a 512 KiB body still
// fails at the client's 262144.
TEST_F(HttpClientTest, ARequestsOwnBodyLimitCutsItShortButNeverRaisesTheClients) {
    struct Case {
        const char* label;
        size_t requestLimit;
        size_t body;
        bool announce;
        // The limit that should be named in the error, which shows whether the request's or the
        // client's own was applied.
        size_t failsAt;  // 0: answered whole
    };
    // The client's own limit is 256 KiB.
    const Case cases[] = {
        {"at the request limit", 64 * 1024, 64 * 1024, false, 0},
        {"one byte over, sent chunked", 64 * 1024, 64 * 1024 + 1, false, 64 * 1024},
        {"one byte over, length announced", 64 * 1024, 64 * 1024 + 1, true, 64 * 1024},
        {"far over", 1024, 1024 * 1024, false, 1024},
        {"a larger request limit keeps the client's", 1024 * 1024, 512 * 1024, false, 256 * 1024},
        {"no request limit: the client's", 0, 200 * 1024, false, 0},
    };
    auto client = makeClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        promo::Fault big;
        big.oversize = c.body;
        big.announce = c.announce;
        server_.clearFaults();
        server_.setFault("/fault/big", big);
        auto got = fetch(*client, url("/fault/big"), 5.0, c.requestLimit);
        ASSERT_TRUE(got);
        if (c.failsAt == 0) {
            EXPECT_EQ(got->status, 200);
            EXPECT_EQ(got->body.size(), c.body);
        } else {
            EXPECT_EQ(got->status, 0);
            EXPECT_TRUE(got->body.empty());
            EXPECT_NE(got->error.find("limit of " + std::to_string(c.failsAt) + " bytes"), std::string::npos)
                << got->error;
        }
    }
}

TEST_F(HttpClientTest, RefusesOtherSchemesWithoutATransfer) {
    auto client = makeClient();
    // The ftp target carries the port of the running server, so something would be listening there
    // if a connection were tried.
    for (std::string target : {std::string("file:///etc/passwd"), "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/",
                               std::string("gopher://127.0.0.1/"), std::string("")}) {
        SCOPED_TRACE(target);
        std::optional<HttpResponse> got;
        client->get(target, "t", [&](const HttpResponse& r) { got = r; });
        EXPECT_FALSE(got);
        // The refusal is posted at once, so it runs at the very next frame.
        EXPECT_EQ(queue_.runPending(), 1u);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 0);
        EXPECT_NE(got->error.find("only http and https"), std::string::npos) << got->error;
    }
}

TEST_F(HttpClientTest, ConnectTimeoutFiresOnAListenerThatNeverAccepts) {
    nettest::FullBacklogListener silent;
    // Whether a full backlog leaves a connect hanging depends on the kernel, so the test first
    // probes for it and skips where its premise does not hold.
    if (!silent.connectsHang()) GTEST_SKIP() << "this kernel refuses connections to a full backlog instead of dropping them";
    auto client = makeClient();
    client->setConnectTimeout(0.3);
    const auto start = std::chrono::steady_clock::now();
    // Pumping for up to 10 seconds leaves it to the client's own time-out to end the wait.
    auto got = fetch(*client, "http://127.0.0.1:" + std::to_string(silent.port()) + "/", 10.0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    EXPECT_NE(got->error.find("Timeout"), std::string::npos) << got->error;
    EXPECT_LT(took, 3.0) << "the 0.3 s connect time-out was not applied";
}

// Covers two states at once: a request the server is still holding, and one whose completion sits
// in the queue unrun. After shutdown() neither may call back.
TEST_F(HttpClientTest, ShutdownDropsRequestsInFlightAndCompletionsAlreadyPosted) {
    promo::Fault slow;
    slow.delay = 10;
    server_.setFault("/slow", slow);
    auto client = makeClient();
    int abandonedRuns = 0;
    client->get(url("/slow"), "slow", [&](const HttpResponse&) { ++abandonedRuns; });
    // Waiting for the hit ensures the request has reached the server; otherwise shutdown() might
    // only meet one that had not started.
    ASSERT_TRUE(waitForHits("/slow", 1));

    client->get(url(kStartRules), "posted", [&](const HttpResponse&) { ++abandonedRuns; });
    // waitForPosted() runs nothing, so the completion is still queued when shutdown() is called.
    ASSERT_TRUE(waitForPosted());
    client->shutdown();
    queue_.runPending();
    EXPECT_EQ(abandonedRuns, 0);

    // The client stays usable after a shutdown, and a fresh one works as well.
    auto again = fetch(*client, url(kExitRules));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    auto fresh = makeClient();
    auto other = fetch(*fresh, url(kStartRules));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);

    // Let the slow answer go out; it reaches no one.
    server_.clearFaults();
    server_.stop();
    queue_.runPending();
    EXPECT_EQ(abandonedRuns, 0);
    // An abandoned request leaves no http_done at all, not even one with status 0. The two later
    // fetches trace status 200 and do not match.
    for (const auto& line : traced("http_done")) {
        EXPECT_EQ(line.find("/slow"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"status\":0"), std::string::npos) << line;
    }
}

TEST_F(HttpClientTest, DestroyingAClientWithAHangingRequestIsQuick) {
    promo::Fault slow;
    slow.delay = 10;
    server_.setFault("/slow", slow);
    auto client = makeClient();
    bool ran = false;
    client->get(url("/slow"), "slow", [&](const HttpResponse&) { ran = true; });
    client->get(url(kStartRules), "rules", [&](const HttpResponse&) { ran = true; });
    ASSERT_TRUE(waitForHits("/slow", 1));
    // At this point one request hangs on the server and another has its completion queued, so the
    // destructor has to deal with both.
    ASSERT_TRUE(waitForPosted());
    const auto start = std::chrono::steady_clock::now();
    client.reset();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The server would hold its answer for 10 seconds, so a destructor that waited for the
    // transfer to end by itself would overrun this bound.
    EXPECT_LT(took, 1.0);
    // A task posted earlier may still be in the queue; running it now must neither call back nor
    // need the destroyed client.
    queue_.runPending();
    EXPECT_FALSE(ran) << "a completion ran after its client was destroyed";
}

TEST_F(HttpClientTest, ACompletionMayChainARequestOrDestroyItsClient) {
    auto client = makeClient();
    std::vector<std::string> order;
    // `client` is captured by reference, so the reset() in the inner completion empties the very
    // pointer that pumpUntil() watches.
    client->get(url(kStartRules), "first", [&](const HttpResponse& r) {
        order.push_back(r.tag);
        // The inner references reach the test's own locals, not the outer completion, so they stay
        // valid after that one has returned.
        client->get(url(kExitRules), "second", [&](const HttpResponse& second) {
            order.push_back(second.tag);
            // The client dies while one of its completions is still on the stack, so the code that
            // called the completion must not touch the client afterwards.
            client.reset();  // as a scene that drops the shared client in its handler
        });
    });
    ASSERT_TRUE(pumpUntil([&] { return client == nullptr; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
