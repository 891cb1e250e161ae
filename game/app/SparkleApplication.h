#pragma once
// The application object: created when the native library is loaded, configures the engine
// when the app has finished launching and runs the first scene; stops and restarts the frame
// loop when the app goes to the background and back.

#include "engine/runtime/Application.h"
#include "engine/runtime/SceneRegistry.h"

class SparkleApplication : public engine::Application {
public:
    SparkleApplication();
    void configureSurface(engine::SurfaceAttributes& attributes) override;
    bool launchFinished() override;
    bool launchInto(const std::string& sceneClass) override;
    void enteredBackground() override;
    void enteredForeground() override;
    void receiveHostMessage(const std::string& text) override;

    // Every scene class the game can start in, by name.
    static const engine::SceneRegistry& scenes();

private:
    void configureEngine();
};
