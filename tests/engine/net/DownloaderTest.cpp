/*
 * Runs the curl downloader against a local test server that can be told to misbehave, and checks
 * the reports, the trace, the log and the exact contents of the destination folder. Each test
 * hands over a batch of units and then pumps the queue, which is where the callbacks run and file
 * their results by unit id. The folder listing includes temporary files, so comparing it with the
 * expected names shows both that good files arrived and that failed or abandoned transfers left
 * nothing behind.
 */
#include "engine/net/curl/CurlDownloader.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "tests/engine/net/NetTestSupport.h"
#include "tests/engine/support/NonRegularFiles.h"

namespace {

namespace fs = std::filesystem;
using engine::DownloadUnit;

// The outcome of one unit. It defaults to not ok with no error text, so looking up an id that
// never reported reads as a failure and cannot pass for a success.
struct Report {
    std::string batch;
    bool ok = false;
    std::string error;
};

class DownloaderTest : public nettest::NetTest {
protected:
    void SetUp() override {
        // The base is set up first and torn down last, because the downloader is built on its
        // queue.
        NetTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "sparkle-net-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
        // holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        downloader_ = engine::makeCurlDownloader(queue_, nettest::testConfig());
        downloader_->setTrace(&trace_);
    }

    void TearDown() override {
        // The downloader goes before its folder is deleted and before the base takes the queue
        // away.
        downloader_.reset();
        std::error_code ec;
        // The error_code form keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(dir_, ec);
        NetTest::TearDown();
    }

    std::string dest(const std::string& name) const { return (dir_ / name).string(); }

    // Callbacks that file each report under its unit id.
    engine::DownloadCallbacks recorder() {
        engine::DownloadCallbacks callbacks;
        // Both callbacks write into this fixture, so it has to outlive any pending report. A
        // second report for the same id replaces the first.
        callbacks.onSuccess = [this](const DownloadUnit& unit, const std::string& batch) {
            reports_[unit.id] = Report{batch, true, ""};
        };
        callbacks.onError = [this](const DownloadUnit& unit, const std::string& batch, const std::string& error) {
            reports_[unit.id] = Report{batch, false, error};
        };
        return callbacks;
    }

    // Pumps the queue until enough distinct unit ids have reported, or returns false when the time
    // is up. Reports from earlier batches in the same test count as well, and two units with the
    // same id count as one.
    bool waitForReports(std::size_t count, double seconds = 8.0) {
        return pumpUntil([&] { return reports_.size() >= count; }, seconds);
    }

    std::set<std::string> filesInDir() const {
        std::set<std::string> names;
        // Takes in every entry, folders and temporary files too, so that a leftover shows up in a
        // comparison with the expected set.
        for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::unique_ptr<engine::Downloader> downloader_;
    std::map<std::string, Report> reports_;
};

TEST_F(DownloaderTest, ABatchLandsEveryFileInPlace) {
    const std::map<std::string, std::string> images = {
        {"adImage.png", "/images/start_promo.png"},
        {"newImage.png", "/images/new_apps.png"},
        {"exitImage.png", "/images/exit_apps.png"},
    };
    std::vector<DownloadUnit> units;
    // The map yields its keys in sorted order, so units[0] is adImage.png. The file name doubles
    // as the unit id, which lets the reports be looked up by it.
    for (const auto& [file, path] : images) units.push_back({url(path), dest(file), file});
    downloader_->download(units, "promotionLoader", recorder());
    ASSERT_TRUE(waitForReports(3));

    for (const auto& [file, path] : images) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(reports_[file].ok) << reports_[file].error;
        EXPECT_EQ(reports_[file].batch, "promotionLoader");
        EXPECT_EQ(nettest::readBytes(dest(file)), nettest::readBytes(nettest::fixturePath(path)));
    }
    EXPECT_EQ(filesInDir(), (std::set<std::string>{"adImage.png", "exitImage.png", "newImage.png"}));

    auto started = traced("download");
    auto done = traced("download_done");
    ASSERT_EQ(started.size(), 3u);
    ASSERT_EQ(done.size(), 3u);
    // Starts are traced in the order of the units, so the first line can be matched with units[0].
    // Transfers may finish in any order, so the closing lines are checked only for success.
    EXPECT_NE(started[0].find("\"url\":\"" + units[0].url + "\",\"file\":\"" + units[0].destination + "\""),
              std::string::npos)
        << started[0];
    for (const auto& line : done) EXPECT_NE(line.find("\"ok\":true}"), std::string::npos) << line;
}

TEST_F(DownloaderTest, FailedUnitsReportErrorsAndLeaveNoFileBehind) {
    struct Case {
        const char* name;  // unit id and destination file name
        const char* path;  // where the fault is put
        promo::Fault fault;
        const char* errorPart;
    };
    promo::Fault notFound;
    notFound.status = 404;
    promo::Fault serverError;
    serverError.status = 500;
    promo::Fault redirected;
    redirected.status = 302;  // a redirect without a Location is not the file
    promo::Fault stall;
    // Longer than the timeout in the test configuration, so the unit ends with a timeout and not
    // with a late answer.
    stall.delay = 10;
    promo::Fault cut;
    cut.cut = true;
    promo::Fault drop;
    drop.drop = true;
    promo::Fault oversize;
    // One MiB is four times the limit of 262144 bytes.
    oversize.oversize = 1024 * 1024;
    // The same body with its size announced. The limit has to hold both when the size is known
    // beforehand and when it shows only as the bytes arrive.
    promo::Fault oversizeAnnounced = oversize;
    oversizeAnnounced.announce = true;
    promo::Fault toFile;
    // Redirects must not lead out of http and https either. The plain file and ftp URLs further
    // down cover the direct way in.
    toFile.redirect = "file:///etc/passwd";

    const Case cases[] = {
        {"404", "/images/404.png", notFound, "HTTP status 404"},
        {"500", "/images/500.png", serverError, "HTTP status 500"},
        {"302", "/images/302.png", redirected, "HTTP status 302"},
        {"stall", "/images/stall.png", stall, "Timeout"},
        {"cut", "/images/exit_apps.png", cut, "partial file"},
        {"drop", "/images/drop.png", drop, "Server returned nothing"},
        {"oversize", "/images/oversize.png", oversize, "limit of 262144 bytes"},
        {"oversize-announced", "/images/oversize-announced.png", oversizeAnnounced, "limit of 262144 bytes"},
        {"redirect-to-file", "/images/to-file.png", toFile, "not supported"},
    };
    // One batch: every faulty unit beside a good one, each reported on its own.
    std::vector<DownloadUnit> units = {{url("/images/new_apps.png"), dest("good.png"), "good"}};
    for (const Case& c : cases) {
        server_.setFault(c.path, c.fault);
        units.push_back({url(c.path), dest(std::string(c.name) + ".png"), c.name});
    }
    // These two have valid destinations, so the scheme is the only reason left for them to fail.
    units.push_back({"file:///etc/passwd", dest("file.png"), "file-url"});
    units.push_back({"ftp://127.0.0.1/x.png", dest("ftp.png"), "ftp-url"});
    // The source is good but the parent folder does not exist. The downloader does not create it
    // and reports the error instead.
    units.push_back({url("/images/new_apps.png"), (dir_ / "missing-folder" / "x.png").string(), "no-folder"});

    // Capturing starts before the download so that each error can also be looked for in the log.
    engine::LogCapture log;
    downloader_->download(units, "exitLoader", recorder());
    // One good unit, nine faulty answers and three bad requests make 13 reports. A failure must
    // not hold back or cancel the other units of its batch.
    ASSERT_TRUE(waitForReports(units.size()));

    ASSERT_TRUE(reports_["good"].ok) << reports_["good"].error;
    std::vector<std::pair<std::string, std::string>> expectedErrors;
    for (const Case& c : cases) expectedErrors.emplace_back(c.name, c.errorPart);
    expectedErrors.emplace_back("file-url", "only http and https");
    expectedErrors.emplace_back("ftp-url", "only http and https");
    expectedErrors.emplace_back("no-folder", "cannot create");
    for (const auto& [id, errorPart] : expectedErrors) {
        SCOPED_TRACE(id);
        const Report& report = reports_[id];
        EXPECT_FALSE(report.ok);
        EXPECT_EQ(report.batch, "exitLoader");
        EXPECT_NE(report.error.find(errorPart), std::string::npos) << report.error;
        // The log has to carry the same text as the report, not just some message about the unit.
        EXPECT_TRUE(log.contains(report.error));
    }
    EXPECT_EQ(filesInDir(), (std::set<std::string>{"good.png"})) << "a failed unit left a file or a temporary file";
    int failed = 0;
    // Adds 1 for each closing line marked as failed. The nine faults and three bad requests must
    // give 12.
    for (const auto& line : traced("download_done")) failed += line.find("\"ok\":false}") != std::string::npos;
    EXPECT_EQ(failed, static_cast<int>(expectedErrors.size()));
}

// The transfer breaks off partway, so the old picture survives only if the destination is left
// untouched until the new file is complete.
TEST_F(DownloaderTest, AFailedDownloadKeepsThePreviousFile) {
    { std::ofstream(dest("adImage.png")) << "previous picture"; }
    promo::Fault cut;
    cut.cut = true;
    server_.setFault("/images/start_promo.png", cut);
    downloader_->download({{url("/images/start_promo.png"), dest("adImage.png"), "ad"}}, "promotionLoader",
                          recorder());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_FALSE(reports_["ad"].ok);
    EXPECT_EQ(nettest::readBytes(dest("adImage.png")), "previous picture");
    EXPECT_EQ(filesInDir(), (std::set<std::string>{"adImage.png"}));
}

TEST_F(DownloaderTest, ADestinationThatIsNotARegularFileIsLeftAlone) {
    // Each target serves as a destination, and its kind is used as the unit id.
    const auto targets = testfiles::makeNonRegularFiles(dir_.string());
    std::vector<DownloadUnit> units;
    for (const auto& f : targets) units.push_back({url("/images/new_apps.png"), f.path, f.kind});
    downloader_->download(units, "promotionLoader", recorder());
    ASSERT_TRUE(waitForReports(units.size()));
    // The expected listing is the helper's linked-file plus the name of each target; anything more
    // would be a stray temporary file.
    std::set<std::string> expected{"linked-file"};
    for (const auto& f : targets) {
        SCOPED_TRACE(f.kind);
        EXPECT_FALSE(reports_[f.kind].ok);
        EXPECT_NE(reports_[f.kind].error.find("not a regular file"), std::string::npos) << reports_[f.kind].error;
        // The kind is read again from disk after the attempt, which would show a target that had
        // been replaced by an ordinary file.
        EXPECT_EQ(testfiles::nodeKind(f.path), f.kind);
        expected.insert(fs::path(f.path).filename().string());
    }
    EXPECT_EQ(filesInDir(), expected) << "a temporary file was left";
}

TEST_F(DownloaderTest, ShutdownAbandonsPendingDownloadsAndRemovesTheirTemporaryFiles) {
    promo::Fault slow;
    // Holds back the answer, so this transfer is still pending when shutdown is called.
    slow.delay = 10;
    server_.setFault("/images/start_promo.png", slow);
    int progressCalls = 0;
    auto callbacks = recorder();
    callbacks.onProgress = [&](const DownloadUnit&, const std::string&, double, double) { ++progressCalls; };
    downloader_->download({{url("/images/start_promo.png"), dest("adImage.png"), "slow"},
                           {url("/images/new_apps.png"), dest("newImage.png"), "quick"}},
                          "promotionLoader", callbacks);
    // Waiting until the server has seen both requests makes sure that shutdown meets transfers
    // under way and not units that were never sent.
    ASSERT_TRUE(waitForHits("/images/start_promo.png", 1));
    ASSERT_TRUE(waitForHits("/images/new_apps.png", 1));
    // The quick unit may already be in place; its report, like the slow unit's, never runs.
    downloader_->shutdown();
    // Anything still waiting in the queue would run now, so empty reports and a zero progress
    // count show that shutdown also silences callbacks already queued.
    queue_.runPending();
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(progressCalls, 0);
    // newImage.png may or may not have landed by then, so the loop only rules out temporary files
    // and the slow unit's destination.
    for (const auto& name : filesInDir()) {
        EXPECT_EQ(name.find(engine::kPartialMarker), std::string::npos) << name;
        EXPECT_NE(name, "adImage.png");
    }

    // The same downloader takes new work after a shutdown.
    server_.clearFaults();
    downloader_->download({{url("/images/start_promo.png"), dest("adImage.png"), "again"}}, "promotionLoader",
                          recorder());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(reports_["again"].ok) << reports_["again"].error;
    // The old units must stay silent even though the queue has been pumped again for the new
    // download.
    EXPECT_EQ(reports_.count("slow"), 0u);
    EXPECT_EQ(reports_.count("quick"), 0u);
}

TEST_F(DownloaderTest, StartingADownloadRemovesOldTemporaryFilesOfItsDestination) {
    // A temporary file is named after its destination, then the marker, then a suffix. The four
    // files differ in one respect each: stale matches in name and age, recent is too young,
    // otherStale belongs to another destination, and unrelated has no marker.
    const std::string marker(engine::kPartialMarker);
    const std::string stale = "adImage.png" + marker + "4242-1";
    const std::string recent = "adImage.png" + marker + "4242-2";
    const std::string otherStale = "newImage.png" + marker + "4242-3";
    const std::string unrelated = "adImage.png.bak";
    for (const auto& name : {stale, recent, otherStale, unrelated}) std::ofstream(dest(name)) << "leftover";
    const auto twoMinutesAgo = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    // recent is left out and keeps its current time, which alone sets it apart from stale.
    for (const auto& name : {stale, otherStale, unrelated}) fs::last_write_time(dest(name), twoMinutesAgo);

    downloader_->download({{url("/images/start_promo.png"), dest("adImage.png"), "ad"}}, "promotionLoader",
                          recorder());
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(reports_["ad"].ok) << reports_["ad"].error;
    // A younger temporary file may belong to a download still running in another process.
    EXPECT_EQ(filesInDir(), (std::set<std::string>{"adImage.png", recent, otherStale, unrelated}));
}

TEST_F(DownloaderTest, ProgressIsReportedBeforeSuccess) {
    promo::Fault filler;
    filler.oversize = 200 * 1024;  // under the limit: an ordinary 200 KiB answer
    // Announcing the size lets every progress call name the full 204800 bytes as expected, which
    // the loop at the end relies on.
    filler.announce = true;
    server_.setFault("/big.bin", filler);
    std::vector<std::pair<double, double>> progress;
    bool successSeenBeforeProgress = false;
    auto callbacks = recorder();
    callbacks.onProgress = [&](const DownloadUnit&, const std::string& batch, double received, double expected) {
        EXPECT_EQ(batch, "thumbLoader");
        // Success fills reports_, so an entry at this point means that progress arrived after the
        // final report.
        if (!reports_.empty()) successSeenBeforeProgress = true;
        progress.emplace_back(received, expected);
    };
    downloader_->download({{url("/big.bin"), dest("big.bin"), "big"}}, "thumbLoader", callbacks);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(reports_["big"].ok) << reports_["big"].error;
    EXPECT_EQ(fs::file_size(dest("big.bin")), 200u * 1024u);
    // Without this the loop below would pass even if progress was never reported.
    ASSERT_FALSE(progress.empty());
    EXPECT_FALSE(successSeenBeforeProgress);
    for (const auto& [received, expected] : progress) {
        // Progress starts with the first bytes received; a call with nothing received yet would
        // fail here.
        EXPECT_GT(received, 0);
        EXPECT_LE(received, 200.0 * 1024);
        EXPECT_EQ(expected, 200.0 * 1024);
    }
}

}  // namespace
