// The sparkle program: the game in a desktop window, or headless on the virtual clock with a
// script and a trace (--headless).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Trace.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/render/CaptureWriter.h"
#include "engine/scene/SceneRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/platform/Settings.h"
#include "engine/runtime/Stage.h"
#include "shell/Boot.h"
#include "game/app/SparkleApplication.h"
#include "shell/NoticeOverlay.h"
#include "shell/Options.h"
#include "shell/Runner.h"
#include "shell/Script.h"
#include "shell/Window.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "sparkle: %s\n", message.c_str());
    return 2;
}

// How long --headless without a script runs the launch, in seconds of game time.
constexpr double kLaunchSecondsWithoutScript = 10;

}  // namespace

int main(int argc, char** argv) {
    using namespace sparkle;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = parseOptions(args, error);
    if (!options) return fail(error + "\n" + usage());
    if (options->help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (!options->startScene.empty() && !SparkleApplication::scenes().has(options->startScene)) {
        std::string names;
        for (const std::string& name : SparkleApplication::scenes().names()) names += "\n  " + name;
        return fail("unknown scene class '" + options->startScene + "' for --start-scene; the scenes are:" + names);
    }

    // The script is read and checked before anything runs.
    std::vector<Command> commands;
    if (!options->script.empty()) {
        std::ifstream in(options->script);
        if (!in) return fail("cannot read the script " + options->script);
        std::stringstream text;
        text << in.rdbuf();
        ScriptError se;
        auto parsed = parseScript(text.str(), se);
        if (!parsed) return fail(options->script + ":" + std::to_string(se.line) + ": " + se.message);
        commands = std::move(*parsed);
    } else if (options->headless) {
        std::fprintf(stderr,
                     "sparkle: --headless without --script: running the launch for %g s of game time, then "
                     "ending (give --script FILE to play; see docs/script.md)\n",
                     kLaunchSecondsWithoutScript);
        Command wait{};
        wait.kind = Command::Kind::Wait;
        wait.seconds = kLaunchSecondsWithoutScript;
        commands.push_back(wait);
    }

    std::ofstream traceFile;
    engine::Trace::Sink traceSink;
    if (!options->trace.empty()) {
        traceFile.open(options->trace, std::ios::trunc);
        if (!traceFile) return fail("cannot write the trace " + options->trace);
        traceSink = [&traceFile](const std::string& line) { traceFile << line << '\n'; };
    }
    if (options->headless) engine::setLogToStderr(false);

    int status = 0;
    {
        auto eng = bootEngine(*options, argv[0], std::move(traceSink));
        // One software canvas draws the window's frames, the runner's shots and the game's captures.
        engine::PixmanCanvas canvas;
        engine::SceneRenderer renderer(canvas);
        renderer.attach();
        auto app = std::make_unique<SparkleApplication>();
        // Texts from the host transport (the desktop simulation's answers) go to the application.
        engine::HostTransport& host = eng->service<engine::HostChannel>().transport();
        connectHost(*eng, *app);
        // What script lines need from the program, in the window and headless alike.
        RunnerHooks hooks;
        hooks.hostMessage = [&app](const std::string& text) { app->receiveHostMessage(text); };
        hooks.shot = [&](const std::string& file) {
            renderer.render(eng->stage());
            std::string why;
            const engine::Image* frame = canvas.framebuffer();
            if (frame && engine::CaptureWriter::writePngFile(*frame, file, &why)) return true;
            engine::log("shot %s failed: %s", file.c_str(), why.c_str());
            return false;
        };
        bool launched = options->startScene.empty() ? app->launchFinished() : app->launchInto(options->startScene);
        if (!launched) {
            status = fail("the application did not start" +
                          (options->startScene.empty() ? std::string() : " (scene " + options->startScene + ")"));
        } else if (options->headless) {
            Runner runner(*eng, hooks, eng->settings().getNumber("headless_network_wait", 10));
            runner.run(commands);
            if (eng->exitRequested()) status = eng->exitCode();
        } else {
            Window window(*eng, *app, renderer);
            Window::Overlay hostOverlay;
            if (auto* desktop = dynamic_cast<engine::DesktopHost*>(&host)) hostOverlay = Window::desktopHostOverlay(*desktop);
            // What the desktop only stands in for (links, saved photos) is told in notices.
            window.setOverlay(
                bothOverlays(hostOverlay, noticeOverlay(eng->service<engine::DesktopNotices>(), eng->files())));
            if (!window.open(options->width, options->height, "Sparkle Atelier")) {
                status = fail("no window could be opened (is there a display?); --headless runs without one");
            } else {
                if (!commands.empty()) {
                    // An autoplay: the script plays in real time, then the window stays playable.
                    bool open = true;
                    hooks.afterFrame = [&] { return open = window.showScriptedFrame(); };
                    Runner(*eng, hooks, 0).run(commands);
                    if (open && !eng->stage().ended()) window.run();
                } else {
                    window.run();
                }
                if (eng->exitRequested()) status = eng->exitCode();
            }
        }
        renderer.detach();
        app.reset();
    }
    if (traceFile.is_open()) traceFile.flush();
    return status;
}
