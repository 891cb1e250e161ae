// The sparkle program: the game in a desktop window, or headless on the virtual clock with a
// script and a trace (--headless).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/OutputFile.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesFramePresenter.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/scene/SceneRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/platform/Settings.h"
#include "engine/runtime/Stage.h"
#include "shell/ProgramBoot.h"
#include "game/app/SceneCatalog.h"
#include "game/app/SparkleApplication.h"
#include "game/demos/DemoCatalog.h"
#include "shell/Monkey.h"
#include "shell/MonkeyShrink.h"
#include "shell/Options.h"
#include "shell/Runner.h"
#include "shell/Script.h"
#include "shell/DesktopModule.h"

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
    // The program starts in the game's scenes and in the demonstration scenes.
    engine::SceneRegistry scenes = makeSceneCatalog();
    scenes.addAll(makeDemoCatalog());
    if (!options->startScene.empty() && !scenes.has(options->startScene)) {
        std::string names;
        for (const std::string& name : scenes.names()) names += "\n  " + name;
        return fail("unknown scene class '" + options->startScene + "' for --start-scene; the scenes are:" + names);
    }

    // The script is read and checked before anything runs.
    std::vector<Command> commands;
    if (!options->script.empty()) {
        auto text = readScriptFile(options->script, error);
        if (!text) return fail(error);
        ScriptError se;
        auto parsed = parseScript(*text, se);
        if (!parsed) return fail(options->script + ":" + std::to_string(se.line) + ": " + se.message);
        commands = std::move(*parsed);
    } else if (options->headless && options->monkey == 0) {
        std::fprintf(stderr,
                     "sparkle: --headless without --script: running the launch for %g s of game time, then "
                     "ending (give --script FILE to play; see docs/script.md)\n",
                     kLaunchSecondsWithoutScript);
        Command wait{};
        wait.kind = Command::Kind::Wait;
        wait.seconds = kLaunchSecondsWithoutScript;
        commands.push_back(wait);
    }

    // A pack that is missing, incomplete or damaged would run as a blank game: stop instead.
    if (std::string why = engine::checkAssetPack(assetRootFor(*options, argv[0])); !why.empty()) return fail(why);

    // The exerciser feeds random events instead of a script; under --monkey-shrink the run and
    // the replays of its shrinking each go in a child process, which carries on from here.
    MonkeyJob monkeyJob;
    if (options->monkey > 0 && options->monkeyShrink) {
        if (std::optional<int> status = superviseMonkey(*options, monkeyJob)) return *status;
    }
    std::unique_ptr<Monkey> monkey;
    if (options->monkey > 0) monkey = std::make_unique<Monkey>(monkeySettingsFor(*options));

    engine::OutputFile traceFile;
    engine::Trace::Sink traceSink;
    if (!options->trace.empty()) {
        if (!traceFile.open(options->trace)) return fail("cannot write the trace: " + traceFile.error());
        // In the window the trace is written out line by line, so it can be followed as one
        // plays (and a test can wait on it); headless runs keep it buffered for speed.
        traceSink = [&traceFile, live = !options->headless](const std::string& line) {
            traceFile.write(line);
            traceFile.write("\n");
            if (live) traceFile.flush();
        };
    }
    if (monkey) {
        // The exerciser checks every trace line as it is written.
        traceSink = [&traceFile, &monkey](const std::string& line) {
            if (traceFile.isOpen()) {
                traceFile.write(line);
                traceFile.write("\n");
            }
            monkey->traceLine(line);
        };
    }
    // The terminal shows warnings and errors; --verbose adds the game's running commentary
    // (and, headless, where nothing is logged to the terminal otherwise, every line).
    engine::setVerboseToStderr(options->verbose);
    if (options->headless) engine::setLogToStderr(options->verbose);

    // The window and the audio device come from the desktop module, which headless runs never load.
    const DesktopModule* desktopModule = nullptr;
    if (!options->headless) {
        desktopModule = loadDesktopModule(argv[0], error);
        if (!desktopModule) return fail(error + "; --headless runs without it");
    }

    int status = 0;
    {
        auto eng =
            bootEngine(*options, argv[0], desktopModule ? desktopModule->openAudio : nullptr, traceSink);
        // One canvas draws the window's frames, the runner's shots and the game's captures: the
        // software one, or with --renderer gles the GL ES one, headless in an offscreen context
        // of its own, in the window in the window's context.
        engine::GlesOffscreenContext offscreen;
        engine::GlesFramePresenter presenter;
        const bool gles = options->renderer == "gles";
        if (gles && options->headless &&
            !offscreen.open(static_cast<int>(eng->stage().designSize().width),
                            static_cast<int>(eng->stage().designSize().height), &error))
            return fail("--renderer gles: no GL ES context: " + error);
        engine::GlesCanvas* glesCanvas = nullptr;
        std::unique_ptr<engine::Canvas> canvas = engine::makeCanvas(gles, eng->stage().designSize(), &glesCanvas);
        engine::SceneRenderer renderer(*canvas);
        renderer.attach(*eng);
        auto app = std::make_unique<SparkleApplication>(*eng);
        app->addScenes(makeDemoCatalog());
        // Texts from the host transport (the desktop simulation's answers) go to the application.
        engine::HostTransport& host = eng->service<engine::HostChannel>().transport();
        connectHost(*eng, *app);
        // What script lines need from the program, in the window and headless alike.
        RunnerHooks hooks;
        hooks.hostMessage = [&app](const std::string& text) { app->receiveHostMessage(text); };
        hooks.drawFrame = [&]() -> const engine::Image* {
            renderer.render(eng->stage());
            return canvas->framebuffer();
        };
        // A failed script line ends the run with status 2 and a message naming the line.
        auto runScript = [&](Runner& runner) {
            if (runner.run(commands)) return true;
            const ScriptError& e = *runner.error();
            status = fail(options->script + ":" + std::to_string(e.line) + ": " + e.message);
            return false;
        };
        bool launched = options->startScene.empty() ? app->launchFinished() : app->launchInto(options->startScene);
        // Ends the game and launches it again on the same store, as reopening the app does
        // (the script's relaunch line, and the exerciser after the game has ended itself).
        auto relaunch = [&]() -> engine::Engine& {
            renderer.detach();
            app.reset();
            eng.reset();
            eng = bootEngine(*options, argv[0], nullptr, traceSink);
            renderer.attach(*eng);
            app = std::make_unique<SparkleApplication>(*eng);
            app->addScenes(makeDemoCatalog());
            connectHost(*eng, *app);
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
                // 1 for a fault found; 2 when the run could not start (no replay script).
                status = held ? 0 : monkey->failure().failed() ? 1 : 2;
            } else if (std::optional<ScriptError> e =
                           runAcrossLaunches(commands, *eng, hooks, networkWait, relaunch)) {
                status = fail(options->script + ":" + std::to_string(e->line) + ": " + e->message);
            } else if (eng->exitRequested()) {
                status = eng->exitCode();
            }
        } else {
            std::unique_ptr<DesktopWindow> made = desktopModule->makeWindow(*eng, *app, renderer);
            DesktopWindow& window = *made;
            if (glesCanvas) window.drawWithGles(*glesCanvas, presenter);
            if (auto* desktop = dynamic_cast<engine::DesktopHost*>(&host)) window.showDesktopHost(*desktop);
            // What the desktop only stands in for (links, saved photos) is told in notices.
            window.showNotices(eng->service<engine::DesktopNotices>(), eng->files());
            if (!window.open(options->width, options->height, "Sparkle Atelier")) {
                status = fail("no window could be opened (is there a display?); --headless runs without one");
            } else {
                startAudio(*eng);
                if (!commands.empty()) {
                    // An autoplay: the script plays in real time, then the window stays playable.
                    bool open = true;
                    hooks.afterFrame = [&] { return open = window.showScriptedFrame(); };
                    Runner runner(*eng, hooks, 0);
                    if (runScript(runner) && open && !eng->stage().ended()) window.run();
                } else {
                    window.run();
                }
                if (status == 0 && eng->exitRequested()) status = eng->exitCode();
                finishAudio(*eng);
            }
        }
        renderer.detach();
        app.reset();
        // The window released its GL objects with its context; the offscreen one is still current.
        if (glesCanvas && offscreen.isOpen()) glesCanvas->release();
    }
    // A trace that is not whole on disk is a failed run, whatever the game did.
    if (traceFile.isOpen() && !traceFile.close()) {
        std::fprintf(stderr, "sparkle: the trace is incomplete: %s\n", traceFile.error().c_str());
        if (status == 0) status = 2;
    }
    return status;
}
