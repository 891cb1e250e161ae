#pragma once
// What a program boots: the application object and its entry points, called on the main
// thread. Creating the object is the "library loaded" entry point.

#include <string>

namespace engine {

// Bits of the drawing surface the application asks for.
struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

class Application {
public:
    virtual ~Application() = default;
    // The engine asks for drawing-surface attributes.
    virtual void configureSurface(SurfaceAttributes& attributes) {}
    // The app has finished launching: configure the engine and run the first scene.
    virtual bool launchFinished() = 0;
    // Like launchFinished, but the first scene is the named class; false when it is unknown.
    virtual bool launchInto(const std::string& sceneClass) = 0;
    // The app goes to the background / comes back.
    virtual void enteredBackground() = 0;
    virtual void enteredForeground() = 0;
    // A message from the host arrived (the bridge's wire).
    virtual void receiveHostMessage(const std::string& text) {}
};

}  // namespace engine
