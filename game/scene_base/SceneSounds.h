#pragma once
// The sounds each scene plays, so that building a scene can start decoding them while it is
// built and played, and a first play rarely waits for its decode.

#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

// The sound files the scene class `className` (as the trace names it) plays, with those every
// activity shares (the buttons, the coins and the level popup); empty for an unknown class.
std::vector<std::string_view> soundsOfScene(std::string_view className);

// Asks the engine's audio player to get the sounds of `className` ready.
void preloadSceneSounds(engine::Engine& engine, std::string_view className);
