// Which thread drives the game: the creator, then whoever calls once it handed the game over
// or ended, never two at once, and destroy from any thread while no call runs.

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "shell/jni/DrivingThread.h"

namespace sparkle::jni {
namespace {

using Entry = DrivingThread::Entry;
using Ending = DrivingThread::Ending;

// Distinct thread ids: threads kept alive for the length of the test, so no id is reused.
class Threads {
public:
    // Each thread waits on its own copy of one shared future, so all of them stay alive until the
    // destructor opens the gate.
    explicit Threads(int n) {
        std::shared_future<void> open = gate_.get_future().share();
        for (int i = 0; i < n; ++i) {
            threads_.emplace_back([open] { open.wait(); });
            ids_.push_back(threads_.back().get_id());
        }
    }
    ~Threads() {
        // The gate must open before the joins, or they would wait forever on blocked threads.
        gate_.set_value();
        for (auto& t : threads_) t.join();
    }
    // The index is not checked: it must be from 0 to n - 1.
    std::thread::id operator[](int i) const { return ids_[static_cast<size_t>(i)]; }

private:
    std::promise<void> gate_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> ids_;
};

// Ended stands for the call to ended() that reports the game gone after a destroy. That a driver's
// thread has ended is told by HasEnded instead.
enum class Op { Enter, Leave, Detach, Destroy, Ended };
enum Driver { Lives, HasEnded, NotAsked };

// One call on the seat. The thread is an index into Threads; Leave and Ended ignore it, since
// those calls take no thread id.
struct Step {
    Op op;
    int thread;
    Driver driver;  // what the ended hook answers (NotAsked: the hook must not be called)
    int expected;   // Entry, Ending, or the bool leave()/detach() give
};

// Each case starts on a new seat with thread 0 as the driver, and its steps build on one another.
struct Case {
    const char* what;
    std::vector<Step> steps;
};

// Results of different types share the one expected column, so the enum values are turned into
// ints.
constexpr int kGranted = static_cast<int>(Entry::Granted), kTookOver = static_cast<int>(Entry::TookOver),
              kRefused = static_cast<int>(Entry::Refused);
constexpr int kNow = static_cast<int>(Ending::Now), kAfterCall = static_cast<int>(Ending::AfterCall),
              kEndRefused = static_cast<int>(Ending::Refused);

// Plays each table of calls against a seat and compares every answer. In the second case thread 1
// enters while the hook says the driver has ended and takes over; it then enters again without the
// hook being asked, and thread 0 is refused because thread 1 lives. In the last case two nested
// enters need two leaves, and only the second leave returns 1, the sign that the postponed destroy
// is now due.
TEST(DrivingThreadTest, OneThreadDrivesAtATimeAndTheNextTakesOverWhenItHasGone) {
    const Case cases[] = {
        {"the creator drives; another thread is refused while it lives",
         {{Op::Enter, 1, Lives, kRefused}, {Op::Enter, 0, NotAsked, kGranted}, {Op::Leave, 0, NotAsked, 0},
          {Op::Enter, 1, Lives, kRefused}}},
        {"a new thread takes over once the driver has ended, and the old one is then refused",
         {{Op::Enter, 1, HasEnded, kTookOver}, {Op::Leave, 1, NotAsked, 0}, {Op::Enter, 1, NotAsked, kGranted},
          {Op::Leave, 1, NotAsked, 0}, {Op::Enter, 0, Lives, kRefused}, {Op::Enter, 2, HasEnded, kTookOver},
          {Op::Leave, 2, NotAsked, 0}}},
        {"after detach the next thread takes over without asking whether the driver ended",
         {{Op::Detach, 0, NotAsked, 1}, {Op::Enter, 1, NotAsked, kTookOver}, {Op::Leave, 1, NotAsked, 0},
          {Op::Detach, 0, NotAsked, 0}, {Op::Enter, 0, Lives, kRefused}}},
        {"never while a call of the driver's runs, even when the driver looks ended",
         {{Op::Enter, 0, NotAsked, kGranted}, {Op::Enter, 1, NotAsked, kRefused},
          {Op::Destroy, 1, NotAsked, kEndRefused}, {Op::Leave, 0, NotAsked, 0},
          {Op::Enter, 1, HasEnded, kTookOver}, {Op::Leave, 1, NotAsked, 0}}},
        {"detach inside a call keeps others out until that call returns",
         {{Op::Enter, 0, NotAsked, kGranted}, {Op::Detach, 0, NotAsked, 1}, {Op::Enter, 1, NotAsked, kRefused},
          {Op::Leave, 0, NotAsked, 0}, {Op::Enter, 1, NotAsked, kTookOver}, {Op::Leave, 1, NotAsked, 0}}},
        {"destroy from any thread while nothing runs; no call until the game is gone",
         {{Op::Destroy, 1, NotAsked, kNow}, {Op::Enter, 0, NotAsked, kRefused}, {Op::Destroy, 2, NotAsked, kEndRefused},
          {Op::Ended, 1, NotAsked, 0}, {Op::Enter, 2, NotAsked, kTookOver}, {Op::Leave, 2, NotAsked, 0}}},
        {"destroy from inside the driver's call ends the game as the outermost call returns",
         {{Op::Enter, 0, NotAsked, kGranted}, {Op::Enter, 0, NotAsked, kGranted}, {Op::Destroy, 0, NotAsked, kAfterCall},
          {Op::Leave, 0, NotAsked, 0}, {Op::Leave, 0, NotAsked, 1}, {Op::Enter, 0, NotAsked, kRefused},
          {Op::Ended, 0, NotAsked, 0}, {Op::Enter, 1, NotAsked, kTookOver}, {Op::Leave, 1, NotAsked, 0}}},
    };
    // The tables use indexes 0 to 2. These threads only lend their ids: every call on the seat is
    // made from the test's own thread, which keeps the order of steps fixed.
    Threads threads(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrivingThread seat;
        seat.started(threads[0]);
        int at = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(at++));
            // Declared inside the loop so that each step judges only its own call.
            bool asked = false;
            // Lives and NotAsked both answer false here, so the flag is what tells an unwanted
            // question from none.
            const DrivingThread::EndedHook hook = [&] {
                asked = true;
                return s.driver == HasEnded;
            };
            int got = -1;
            switch (s.op) {
                case Op::Enter: got = static_cast<int>(seat.enter(threads[s.thread], hook)); break;
                case Op::Leave: got = seat.leave() ? 1 : 0; break;
                case Op::Detach: got = seat.detach(threads[s.thread]) ? 1 : 0; break;
                case Op::Destroy: got = static_cast<int>(seat.destroy(threads[s.thread])); break;
                case Op::Ended: seat.ended(); got = 0; break;
            }
            EXPECT_EQ(got, s.expected);
            // The check goes one way: a step marked Lives or HasEnded does not fail if the hook
            // was never asked.
            if (s.driver == NotAsked) {
                EXPECT_FALSE(asked) << "the ended hook was asked";
            }
        }
    }
}

// Walks the exclusive claim through both of its ends: cancelExclusive() leaves the seat empty,
// while started() hands it to a driver.
TEST(DrivingThreadTest, MakingTheGameIsExclusive) {
    Threads threads(2);
    DrivingThread seat;
    ASSERT_TRUE(seat.beginExclusive());
    EXPECT_FALSE(seat.beginExclusive()) << "two creates at once";
    // The hook would report the driver as ended, yet the claim alone is enough to refuse the call.
    EXPECT_EQ(seat.enter(threads[1], [] { return true; }), Entry::Refused);
    seat.cancelExclusive();
    // No game was made: the next call takes the empty seat; a create waits for it.
    EXPECT_EQ(seat.enter(threads[1], [] { return false; }), Entry::TookOver);
    EXPECT_FALSE(seat.beginExclusive()) << "create while a call runs";
    // The running call has to return first; only then can the next beginExclusive() succeed.
    seat.leave();
    ASSERT_TRUE(seat.beginExclusive());
    // Thread 1 drove last, but started() makes thread 0 the driver. Thread 1 is therefore refused
    // below, where the hook says the driver still lives.
    seat.started(threads[0]);
    EXPECT_TRUE(seat.driving(threads[0]));
    EXPECT_EQ(seat.enter(threads[1], [] { return false; }), Entry::Refused);
}

}  // namespace
}  // namespace sparkle::jni
