#pragma once
// The game inside a JVM process: what the Android side's start-up hooks call. The JNI host
// transport is installed and wired to the application object, so "RecieveCppMessage" gets
// every message out and the native entry's texts reach the bridge. Frames are stepped by the
// caller (the host's frame loop, or a test on the virtual clock).

#include <string>

namespace engine {
class Application;
class Engine;
}  // namespace engine

namespace sparkle::jni {

struct GameOptions {
    std::string assetRoot = ".";
    std::string writableDir;  // empty: an in-memory store and no settings file
    std::string startScene;   // empty: the policy scene, as every launch
    int width = 640, height = 960;
};

// Boots the engine and the application and runs the first scene; false when a game is
// already running or the first scene cannot be built.
bool startGame(const GameOptions& options);
// Runs one frame of `seconds`.
void stepGame(double seconds);
// Ends the game: application first, then the engine.
void stopGame();
// The running engine and application, or nullptr.
engine::Engine* gameEngine();
engine::Application* gameApplication();

}  // namespace sparkle::jni
