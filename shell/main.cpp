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
#include "engine/platform/Settings.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/render/CaptureWriter.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/SceneRenderer.h"
#include "game/app/SparkleApplication.h"
#include "shell/Boot.h"
#include "shell/Monkey.h"
#include "shell/MonkeyShrink.h"
#include "shell/Options.h"
#include "shell/Runner.h"
#include "shell/Script.h"
#include "shell/Window.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "sparkle: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sparkle;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = parseOptions(args, error);
    if (!options) return fail(error + "\n" + usage());
    if (options->help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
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
    }

    // The exerciser feeds random events instead of a script; under --monkey-shrink the run and
    // the replays of its shrinking each go in a child process, which carries on from here.
    MonkeyJob monkeyJob;
    if (options->monkey > 0 && options->monkeyShrink) {
        if (std::optional<int> status = superviseMonkey(*options, monkeyJob)) return *status;
    }
    std::unique_ptr<Monkey> monkey;
    if (options->monkey > 0) monkey = std::make_unique<Monkey>(monkeySettingsFor(*options));

    std::ofstream traceFile;
    if (!options->trace.empty()) {
        traceFile.open(options->trace, std::ios::trunc);
        if (!traceFile) return fail("cannot write the trace " + options->trace);
        engine::Trace::get().setSink([&traceFile](const std::string& line) { traceFile << line << '\n'; });
    }
    if (monkey) {
        // The exerciser checks every trace line as it is written.
        engine::Trace::get().setSink([&traceFile, &monkey](const std::string& line) {
            if (traceFile.is_open()) traceFile << line << '\n';
            monkey->traceLine(line);
        });
    }
    int logSink = engine::addLogSink(
        [](std::string_view line) { engine::Trace::get().emit(engine::TraceEvent("log").str("text", line)); });
    if (options->headless) engine::setLogToStderr(false);

    int status = 0;
    {
        auto eng = bootEngine(*options, argv[0]);
        // One software canvas draws the window's frames, the runner's shots and the game's captures.
        engine::PixmanCanvas canvas;
        engine::SceneRenderer renderer(canvas);
        renderer.attach();
        auto app = std::make_unique<SparkleApplication>();
        // Texts from the host transport (the desktop simulation's answers) go to the application.
        engine::HostTransport& host = eng->service<engine::HostChannel>().transport();
        SparkleApplication* receiver = app.get();
        host.setReceiver([receiver](const std::string& text) { receiver->receiveHostMessage(text); });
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
        // Ends the game and launches it again on the same store, as reopening the app does
        // (the script's relaunch line, and the exerciser after the game has ended itself).
        auto relaunch = [&]() -> engine::Engine& {
            renderer.detach();
            app.reset();
            eng.reset();
            eng = bootEngine(*options, argv[0]);
            renderer.attach();
            app = std::make_unique<SparkleApplication>();
            SparkleApplication* fresh = app.get();
            eng->service<engine::HostChannel>().transport().setReceiver(
                [fresh](const std::string& text) { fresh->receiveHostMessage(text); });
            bool again =
                options->startScene.empty() ? app->launchFinished() : app->launchInto(options->startScene);
            if (!again) engine::log("relaunch: the application did not start");
            return *eng;
        };
        if (!launched) {
            status = fail("the application did not start" +
                          (options->startScene.empty() ? std::string() : " (scene " + options->startScene + ")"));
        } else if (options->headless) {
            const double networkWait = eng->settings().getNumber("headless_network_wait", 10);
            if (monkey) {
                MonkeyGame game{[&]() -> engine::Engine& { return *eng; }, relaunch, hooks, networkWait};
                bool held = monkeyJob.replay ? monkey->replay(game, monkeyJob.events) : monkey->explore(game);
                if (!monkeyJob.quiet) std::fputs(monkey->summary().c_str(), stdout);
                status = held ? 0 : 1;
            } else {
                runAcrossLaunches(commands, *eng, hooks, networkWait, relaunch);
                if (eng->exitRequested()) status = eng->exitCode();
            }
        } else {
            Window window(*eng, *app, renderer);
            if (auto* desktop = dynamic_cast<engine::DesktopHost*>(&host)) {
                window.setOverlay(Window::desktopHostOverlay(*desktop));
            }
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
    engine::removeLogSink(logSink);
    engine::Trace::get().reset();
    if (traceFile.is_open()) traceFile.flush();
    return status;
}
