// Plays a script with every frame stepped and drawn, as a phone does, and reports how long the
// frames take, above all those of scene changes (where a new scene is built). Frames are
// paced: after each one the program sleeps until its slot of --pace-ms has passed, so work the
// engine hands to other threads gets the idle time it has on a phone between display
// refreshes. Shots in the script are not written.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/SceneRenderer.h"
#include "game/app/SparkleApplication.h"
#include "game/demos/DemoCatalog.h"
#include "shell/ProgramBoot.h"
#include "shell/Options.h"
#include "shell/Runner.h"
#include "shell/Script.h"

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's CPU time in milliseconds: a frame's own work, without the time other
// processes of a loaded machine took the core from it (nor the time it waited for a worker).
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct SceneChange {
    std::string scene;
    size_t firstFrame = 0;
    size_t lastFrame = 0;  // the frame it was shown in
    bool shown = false;
};

int usageError(const char* why) {
    std::fprintf(stderr,
                 "play_bench: %s\nusage: play_bench --script FILE [--data DIR] [--pace-ms MS] [--top N] "
                 "[--assets DIR]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sparkle;
    Options options;
    options.headless = true;
    options.seed = 7;
    options.assets = SPARKLE_ASSETS_DIR;
    double paceMs = 4;
    size_t top = 10;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usageError(("missing value after " + a).c_str());
        std::string v = argv[++i];
        if (a == "--script") options.script = v;
        else if (a == "--data") options.data = v;
        else if (a == "--assets") options.assets = v;
        else if (a == "--pace-ms") paceMs = std::atof(v.c_str());
        else if (a == "--top") top = static_cast<size_t>(std::atol(v.c_str()));
        else return usageError(("unknown option " + a).c_str());
    }
    if (options.script.empty()) return usageError("no --script");
    std::string error;
    auto text = readScriptFile(options.script, error);
    if (!text) return usageError(error.c_str());
    ScriptError se;
    auto commands = parseScript(*text, se);
    if (!commands) return usageError(se.message.c_str());
    if (options.data.empty()) {
        char dir[] = "/tmp/play_bench.XXXXXX";
        if (!mkdtemp(dir)) return usageError("cannot make a data folder");
        options.data = dir;
    }

    std::vector<double> frameMs, frameCpuMs;
    std::vector<SceneChange> changes;
    // Scene events are stamped with the frame that is being stepped when they are written.
    auto traceSink = [&](const std::string& line) {
        if (line.find("\"ev\":\"scene\"") == std::string::npos) return;
        const size_t at = line.find("\"name\":\"");
        const std::string name = at == std::string::npos ? "" : line.substr(at + 8, line.find('"', at + 8) - at - 8);
        if (line.find("\"phase\":\"enter\"") != std::string::npos) {
            changes.push_back({name, frameMs.size(), frameMs.size(), false});
        } else {
            for (auto it = changes.rbegin(); it != changes.rend(); ++it)
                if (it->scene == name && !it->shown) {
                    it->lastFrame = frameMs.size();
                    it->shown = true;
                    break;
                }
        }
    };

    engine::setLogToStderr(false);
    auto eng = bootEngine(options, argv[0], nullptr, traceSink);
    std::unique_ptr<engine::Canvas> canvas = engine::makeCanvas(false, eng->stage().designSize());
    engine::SceneRenderer renderer(*canvas);
    renderer.attach(*eng);
    auto app = std::make_unique<SparkleApplication>(*eng);
    app->addScenes(makeDemoCatalog());
    connectHost(*eng, *app);

    const auto pace = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(paceMs));
    Clock::time_point started = Clock::now();
    double startedCpu = threadCpuMs();
    RunnerHooks hooks;
    hooks.hostMessage = [&app](const std::string& t) { app->receiveHostMessage(t); };
    hooks.drawFrame = [&]() -> const engine::Image* { return canvas->framebuffer(); };
    hooks.shot = [](const std::string&) { return true; };
    hooks.beforeFrame = [&] {
        started = Clock::now();
        startedCpu = threadCpuMs();
    };
    hooks.afterFrame = [&] {
        renderer.render(eng->stage());
        const Clock::time_point done = Clock::now();
        frameMs.push_back(std::chrono::duration<double, std::milli>(done - started).count());
        frameCpuMs.push_back(threadCpuMs() - startedCpu);
        std::this_thread::sleep_until(started + pace);
        return true;
    };
    // The launch's first scene is built before any frame: its frame is the first one.
    const Clock::time_point launchStart = Clock::now();
    if (!app->launchFinished()) return usageError("the application did not start");
    const double launchMs = std::chrono::duration<double, std::milli>(Clock::now() - launchStart).count();
    Runner runner(*eng, hooks, 10);
    if (!runner.run(*commands)) {
        std::fprintf(stderr, "play_bench: line %d: %s\n", runner.error()->line, runner.error()->message.c_str());
        return 2;
    }
    renderer.detach();
    app.reset();
    eng.reset();

    if (frameMs.empty()) return usageError("the script ran no frames");
    std::printf("launch (before the first frame): %.2f ms\n", launchMs);
    std::printf("%-34s %7s %9s %7s %s\n", "scene change", "frames", "max ms", "cpu ms", "(frame of the change)");
    double worstChange = 0;
    for (const SceneChange& c : changes) {
        const size_t last = std::min(c.lastFrame, frameMs.size() - 1);
        size_t worst = c.firstFrame;
        for (size_t f = c.firstFrame; f <= last; ++f)
            if (frameMs[f] > frameMs[worst]) worst = f;
        if (worst >= frameMs.size()) continue;
        worstChange = std::max(worstChange, frameMs[worst]);
        double worstCpu = 0;
        for (size_t f = c.firstFrame; f <= last; ++f) worstCpu = std::max(worstCpu, frameCpuMs[f]);
        std::printf("%-34s %7zu %9.2f %7.2f (%zu)\n", c.scene.c_str(), last - c.firstFrame + 1, frameMs[worst],
                    worstCpu, worst - c.firstFrame);
    }
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))]; };
    const size_t over4 = static_cast<size_t>(std::count_if(frameMs.begin(), frameMs.end(), [](double v) { return v > 4; }));
    std::printf("frames %zu: median %.2f ms, 99th %.2f ms, max %.2f ms, over 4 ms: %zu; worst scene change %.2f ms\n",
                frameMs.size(), pct(0.5), pct(0.99), sorted.back(), over4, worstChange);
    std::vector<size_t> order(frameMs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frameMs[a] > frameMs[b]; });
    std::printf("slowest frames:");
    for (size_t i = 0; i < std::min(top, order.size()); ++i) std::printf(" #%zu %.2f", order[i], frameMs[order[i]]);
    std::printf("\n");
    return 0;
}
