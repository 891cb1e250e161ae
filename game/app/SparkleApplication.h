#pragma once
// The application object: created on its engine when the native library is loaded, configures
// the engine when the app has finished launching and runs the first scene; stops and restarts
// the frame loop when the app goes to the background and back, and on the way to the
// background has the store make what it holds safe (KeyValueStore::pause).

#include "engine/runtime/Application.h"
#include "engine/runtime/SceneRegistry.h"

namespace engine {
class Engine;
}

class SparkleApplication : public engine::Application {
public:
    // Fills the engine's scene directory with the product's scenes and connects the banner's
    // ad-size report to the engine's host bridge.
    explicit SparkleApplication(engine::Engine& engine);
    void configureSurface(engine::SurfaceAttributes& attributes) override;
    bool launchFinished() override;
    bool launchInto(const std::string& sceneClass) override;
    void enteredBackground() override;
    void enteredForeground() override;
    void receiveHostMessage(const std::string& text) override;

    // Adds more scene classes to start in and to reach by name (the demonstration scenes).
    void addScenes(const engine::SceneRegistry& scenes);

private:
    void configureEngine();
    engine::Engine& engine_;
};
