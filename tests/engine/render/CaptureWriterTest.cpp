/*
 * Saves images through a CaptureWriter into a temporary directory, then checks the callback's
 * arguments, the log and what is left on disk. The fixture's helper drives one save from start to
 * end: it queues the write, waits for it, checks that the callback has not run yet, then runs the
 * task queue, which delivers it. Directory listings are compared whole, so a stray temporary file
 * fails a test as surely as a missing capture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/CaptureWriter.h"
#include "engine/core/TaskQueue.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/support/NonRegularFiles.h"

namespace {

namespace fs = std::filesystem;

// The call count separates a callback that never came, or came twice, from one that reported
// failure; ok alone would read false in the first case too.
struct Outcome {
    int calls = 0;
    bool ok = false;
    std::string path;
};

// Directory iteration has no specified order, so the names are sorted to make listings comparable.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CaptureWriterTest : public ::testing::Test {
protected:
    void SetUp() override { engine::setLogToStderr(false); }
    void TearDown() override { engine::setLogToStderr(true); }

    // Saves and runs the main-thread tasks once the write is done.
    Outcome saveAndDeliver(const engine::Image& frame, const std::string& path) {
        Outcome out;
        capture.save(frame, path, [&out](bool ok, const std::string& p) {
            ++out.calls;
            out.ok = ok;
            out.path = p;
        });
        // Must come before runPending, or the completion might not be queued yet. The callback
        // holds a reference to the local out, so it also has to run before this function returns.
        capture.waitIdle();
        EXPECT_EQ(out.calls, 0) << "completion waits for the main thread";
        queue.runPending();
        return out;
    }

    rendertest::TempDir dir;
    engine::TaskQueue queue;
    // Declared after queue because it is built from it; members are destroyed in reverse, so the
    // queue is still alive while the writer shuts down.
    engine::CaptureWriter capture{queue};
};

TEST_F(CaptureWriterTest, WrittenFileReadsBackWithTheSamePixels) {
    engine::Image frame = rendertest::gradientImage(640, 960);
    const std::string target = dir.file("GalleryImageName.png");
    Outcome out = saveAndDeliver(frame, target);
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.path, target);
    auto bytes = engine::readWholeFile(target);
    ASSERT_TRUE(bytes);
    auto back = engine::decodePng(*bytes);
    ASSERT_TRUE(back);
    // PNG is lossless, so the tolerance is 0.
    EXPECT_EQ(rendertest::compare(*back, frame, 0).overTolerance, 0u);

    // A second capture replaces the first whole, leaving no temporary file.
    Outcome again = saveAndDeliver(rendertest::checker(640, 960, 40), target);
    EXPECT_TRUE(again.ok);
    auto replaced = engine::decodePng(*engine::readWholeFile(target));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(rendertest::compare(*replaced, rendertest::checker(640, 960, 40), 0).overTolerance, 0u);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"GalleryImageName.png"});
}

TEST_F(CaptureWriterTest, AFailedWriteReportsFailureAndLeavesNothing) {
    engine::Image frame = rendertest::gradientImage(64, 64);
    fs::create_directories(dir.file("taken"));  // a folder sits where the file should go
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {
        {"folder does not exist", dir.file("no/such/folder/shot.png")},
        {"target is a folder", dir.file("taken")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture logs;
        Outcome out = saveAndDeliver(frame, c.target);
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.path, c.target);
        EXPECT_TRUE(logs.contains("capture to " + c.target + " failed"));
        // Only the folder made before the loop may remain. A leftover "no" would mean the writer
        // had created the missing parent folders.
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"taken"});
        // Catches a temporary file left inside the folder, which the listing above would not show.
        EXPECT_TRUE(fs::is_empty(dir.file("taken")));
    }
    Outcome empty = saveAndDeliver(engine::Image{}, dir.file("empty.png"));
    EXPECT_FALSE(empty.ok);
    EXPECT_FALSE(fs::exists(dir.file("empty.png")));
}

TEST_F(CaptureWriterTest, OnlyARegularFileIsReplaced) {
    engine::Image frame = rendertest::gradientImage(64, 64);
    const auto targets = testfiles::makeNonRegularFiles(dir.path());
    ASSERT_GE(targets.size(), 3u);
    for (const testfiles::NonRegularFile& f : targets) {
        SCOPED_TRACE(f.kind);
        engine::LogCapture logs;
        Outcome out = saveAndDeliver(frame, f.path);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(logs.contains(f.path + " is ")) << "the log says what is there";
        EXPECT_EQ(testfiles::nodeKind(f.path), f.kind) << "the node was replaced";
    }
    // linked-file is not among the targets but sits in the same directory, so it is added by hand.
    // Its content must still be "kept" at the end, which shows that no save wrote through to it.
    std::vector<std::string> expected{"linked-file"};
    for (const auto& f : targets) expected.push_back(fs::path(f.path).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected) << "a temporary file was left";
    EXPECT_EQ(*engine::readWholeFile(dir.file("linked-file")), "kept");
}

TEST_F(CaptureWriterTest, PendingWritesFinishWhenTheCaptureIsDestroyed) {
    engine::TaskQueue q;
    int delivered = 0;
    {
        // The inner scope destroys the writer before the queue runs. The queue and the counter
        // live outside it, so the three callbacks can still be delivered afterwards.
        engine::CaptureWriter early(q);
        for (std::string name : {"s0.png", "s1.png", "s2.png"})
            early.save(rendertest::checker(64, 64, 8), dir.file(name),
                       [&delivered](bool ok, const std::string&) { delivered += ok ? 1 : 0; });
    }
    EXPECT_EQ(q.runPending(), 3u);
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(filesIn(dir.path()).size(), 3u);
}

}  // namespace
