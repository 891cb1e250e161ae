#pragma once
// A small application of engine scenes, booted until the game's own application object is
// plugged in: it shows the engine's moving parts and answers touches.

#include "engine/runtime/Application.h"
#include "engine/runtime/SceneRegistry.h"

namespace engine {
class Engine;
}

namespace sparkle {

class DemoApplication : public engine::Application {
public:
    // Runs its scenes on `engine`, which outlives it.
    explicit DemoApplication(engine::Engine& engine);
    bool launchFinished() override;
    bool launchInto(const std::string& sceneClass) override;
    void enteredBackground() override;
    void enteredForeground() override;

private:
    engine::Engine& engine_;
    engine::SceneRegistry scenes_;
};

}  // namespace sparkle
