/*
 * Plays parsed script commands by turning them into queued input and whole engine frames. Nearly
 * all time passes through frames(), which lets background work catch up, steps the engine and
 * calls the hooks. The first error is kept in `error_` and ends the command loop, as do a hook's
 * stop and the end of the stage. Shots finish in the background, so their failures are gathered
 * after the last command. Scripts that relaunch the game are cut into stretches, each with a fresh
 * Runner.
 */
#include "shell/Runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/OutputFile.h"
#include "engine/render/Image.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/runtime/TreeDump.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScreenCapture.h"
#include "engine/store/KeyValueStore.h"

namespace sparkle {

using engine::Trace;
using engine::TraceEvent;

long Runner::framesFor(double seconds) const {
    double dt = engine_.stage().frameInterval();
    // The script refuses longer times; the bound keeps the conversion defined whatever comes.
    if (!(seconds > 0) || !(dt > 0)) return 0;
    // Rounds up, so 0.05 s at 1/30 s a frame is 1.5 and becomes 2 frames. The small subtraction
    // absorbs floating-point error: a quotient of 3.0000000001 stays 3 instead of becoming 4. The
    // upper clamp fits a 32-bit long.
    double n = std::ceil(std::min(seconds, kMaxScriptSeconds) / dt - 1e-6);
    return static_cast<long>(std::clamp(n, 0.0, 1e9));
}

void Runner::waitForBackgroundWork() {
    // Screen captures are written on a worker thread; their completions then run at the next
    // frame, as they would after a real frame's time.
    engine::ScreenCapture::of(engine_).waitIdle();
    if (!engine_.networkPending()) {
        waited_ = 0;
        return;
    }
    // `waited_` adds up across frames and is reset only when nothing is pending. With a limit of
    // 10, a request that hangs costs 10 s once, not 10 s before every frame.
    if (waited_ >= networkWait_) return;  // this stretch has had its wait already
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    while (engine_.networkPending() && waited_ < networkWait_) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        auto now = Clock::now();
        // Measured time is added, since a sleep may last longer than asked.
        waited_ += std::chrono::duration<double>(now - start).count();
        start = now;
    }
    if (engine_.networkPending())
        engine::log("headless: network answers still pending after %.1f s; the clock goes on", networkWait_);
}

void Runner::frames(long n) {
    double dt = engine_.stage().frameInterval();
    // Fewer than n frames may run; `stopped_` is not reset, so later calls on this Runner step
    // nothing.
    for (long i = 0; i < n && !engine_.stage().ended() && !stopped_; ++i) {
        waitForBackgroundWork();
        if (hooks_.beforeFrame) hooks_.beforeFrame();
        engine_.frame(dt);
        if (hooks_.afterFrame && !hooks_.afterFrame()) stopped_ = true;
    }
}

void Runner::touchFrame(int phase, double x, double y) {
    engine_.queueTouch(static_cast<engine::TouchPhase>(phase), {static_cast<float>(x), static_cast<float>(y)});
    // One frame per touch phase lets the game see a press and its release in separate frames.
    frames(1);
}

bool Runner::shot(const Command& c) {
    if (hooks_.shot) {
        if (hooks_.shot(c.text)) return true;
        error_ = ScriptError{c.line, "shot " + c.text + ": no frame was written"};
        return false;
    }
    std::string why;
    // Checked before drawing, so a refused file fails at its own line and not when the shots are
    // collected.
    if (!engine::replaceableFile(c.text, &why)) {
        error_ = ScriptError{c.line, "shot " + c.text + ": " + why};
        return false;
    }
    const engine::Image* frame = hooks_.drawFrame ? hooks_.drawFrame() : nullptr;
    if (!frame || frame->empty()) {
        error_ = ScriptError{c.line, "shot " + c.text + ": nothing draws the frame"};
        return false;
    }
    shots_.write(c.line, *frame, c.text);
    return true;
}

void Runner::collectShots() {
    for (const ShotWriter::Failure& f : shots_.finish()) {
        engine::log("shot %s failed: %s", f.file.c_str(), f.why.c_str());
        // Each failure is logged, but an error already set is not replaced.
        if (!error_) error_ = ScriptError{f.line, "shot " + f.file + ": " + f.why};
    }
}

bool Runner::run(const std::vector<Command>& commands) {
    using K = Command::Kind;
    constexpr int kDown = static_cast<int>(engine::TouchPhase::Began);
    constexpr int kMove = static_cast<int>(engine::TouchPhase::Moved);
    constexpr int kUp = static_cast<int>(engine::TouchPhase::Ended);
    for (const Command& c : commands) {
        if (engine_.stage().ended() || stopped_ || error_) break;
        switch (c.kind) {
            case K::Wait:
                frames(framesFor(c.seconds));
                break;
            case K::Tap:
                touchFrame(kDown, c.x, c.y);
                touchFrame(kUp, c.x, c.y);
                break;
            case K::Down:
                touchFrame(kDown, c.x, c.y);
                break;
            case K::Move:
                touchFrame(kMove, c.x, c.y);
                break;
            case K::Up:
                touchFrame(kUp, c.x, c.y);
                break;
            case K::Drag: {
                touchFrame(kDown, c.x, c.y);
                // From x 100 to 200 in 0.1 s at 1/30 s a frame, n is 3 and the moves go to about
                // 133, 167 and 200; with the press and release that makes 5 frames. When n is 0
                // the loop, and its division by n, is skipped.
                long n = framesFor(c.seconds);
                for (long i = 1; i <= n && !engine_.stage().ended(); ++i) {
                    double f = static_cast<double>(i) / static_cast<double>(n);
                    touchFrame(kMove, c.x + (c.x2 - c.x) * f, c.y + (c.y2 - c.y) * f);
                }
                touchFrame(kUp, c.x2, c.y2);
                break;
            }
            case K::KeyBack:
                // Unlike a tap, press and release are queued together and share one frame.
                engine_.queueKey(engine::KeyCode::Back, true);
                engine_.queueKey(engine::KeyCode::Back, false);
                frames(1);
                break;
            case K::Host:
                // Traced even when no hook delivers it. No frame is stepped, so virtual time
                // stands still.
                engine_.trace().emit(TraceEvent("host_in").str("text", c.text));
                if (hooks_.hostMessage) hooks_.hostMessage(c.text);
                break;
            case K::Shot:
                shot(c);
                break;
            case K::Dump:
                engine_.trace().emit(TraceEvent("tree").raw("nodes", engine::dumpTreeJson(engine_.stage().runningScene())));
                break;
            case K::Kv:
                engine_.trace().emit(
                    TraceEvent("kv").str("key", c.text).raw("value", engine::storedValueJson(engine_.store().read(c.text))));
                break;
            case K::Relaunch:
                // Only whoever owns the game's lifetime can start it again (runAcrossLaunches).
                error_ =
                    ScriptError{c.line, "relaunch: the game cannot be started again here (only headless)"};
                break;
        }
    }
    // Reached after an early break too, so shots already begun are still waited for.
    collectShots();
    return !error_;
}

std::optional<ScriptError> runAcrossLaunches(const std::vector<Command>& commands, engine::Engine& first,
                                             const RunnerHooks& hooks, double networkWait,
                                             const std::function<engine::Engine&()>& relaunch) {
    engine::Engine* current = &first;
    auto from = commands.begin();
    for (;;) {
        // For "tap, relaunch, wait" the stretches are [tap] and [wait]. The copied commands keep
        // their line numbers, so errors point into the whole script.
        auto to = std::find_if(from, commands.end(),
                               [](const Command& c) { return c.kind == Command::Kind::Relaunch; });
        Runner runner(*current, hooks, networkWait);
        if (!runner.run(std::vector<Command>(from, to))) return runner.error();
        // A game that ended by itself does not stop the script here: the rest of its stretch is
        // skipped and the relaunch still happens.
        if (to == commands.end() || runner.stopped()) return std::nullopt;
        // Only the address is kept, so the engine must stay alive until its stretch has been
        // played.
        current = &relaunch();
        from = to + 1;
    }
}

}  // namespace sparkle
