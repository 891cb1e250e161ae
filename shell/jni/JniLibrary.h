#pragma once
// The one game of a JVM process: what the host's calls (GameSurface's natives) and the test
// probe reach. The JNI host transport is installed and wired to the application object, so
// "RecieveCppMessage" gets every message out and the native entry's texts reach the bridge.

#include <string>

#include "shell/jni/HostGame.h"

namespace engine {
class Engine;
}  // namespace engine

namespace sparkle::jni {

// Boots the game with the JNI host transport (unless the config names another); false, and
// `error` says why, when a game already runs or it cannot start.
bool startGame(HostGameConfig config, std::string* error = nullptr);
// Ends the game, if one runs.
void stopGame();
// The running game and its engine, or nullptr.
HostGame* runningGame();
engine::Engine* gameEngine();

}  // namespace sparkle::jni
