#pragma once
// The stage: the one running scene and its replacement under a fade through black, the frame
// interval, the design size with its exact-fit mapping to the window, and the main loop's
// stop, restart and end.

#include <string>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Trace.h"

namespace engine {

class Scene;

class Stage : public Traced {
public:
    ~Stage();

    // ---- scenes
    // Runs the first scene without a transition: entered now, its entry-finished hook at once.
    void runFirst(Scene* scene);
    // Replaces the running scene under a fade through black lasting `seconds`: the outgoing
    // scene fades to black over the first half and is released at the end; the incoming scene
    // is entered now (its actions run from the next frame) and fades in over the second half;
    // its entry-finished hook runs at the end. Asked during a transition, the scene that was
    // coming in becomes the outgoing one and the earlier outgoing scene is released at once.
    void replace(Scene* scene, double seconds);
    // The scene being entered or shown (the incoming one during a transition).
    Scene* runningScene() const { return incoming_ ? incoming_ : running_; }
    bool inTransition() const { return incoming_ != nullptr; }
    // What to draw now: the scene and the black overlay's alpha (0..1) on top of it.
    Scene* sceneToDraw() const;
    float fadeAmount() const;
    // Advances the transition by one frame (called by the engine after the actions).
    void stepTransition(double dt);
    // Set by the engine while the frame's actions run: a transition started then counts from
    // the next frame, as the incoming scene's actions do.
    void setActionsRunning(bool running) { actionsRunning_ = running; }
    // Releases every scene (engine shutdown).
    void clear();

    // ---- frame loop
    void setFrameInterval(double seconds) { frameInterval_ = seconds; }
    double frameInterval() const { return frameInterval_; }
    // Stops the frame loop (app in the background); frames do nothing until restarted.
    void stopLoop() { loopRunning_ = false; }
    void startLoop() { loopRunning_ = true; }
    bool loopRunning() const { return loopRunning_; }
    // Ends the main loop for good.
    void end() { ended_ = true; }
    bool ended() const { return ended_; }

    // ---- view
    // Design size with the exact-fit policy: the design area is stretched to the whole window.
    void setDesignSize(Size s) { designSize_ = s; }
    Size designSize() const { return designSize_; }
    // With exact fit the whole design area is visible.
    Size visibleSize() const { return designSize_; }
    Vec2 visibleOrigin() const { return {0, 0}; }
    // Design points per pixel of the design framebuffer: fixed at 1.
    float contentScale() const { return 1.0f; }
    // The window size in pixels as scenes see it: the design size times the content scale
    // (640 x 960), whatever the real window. Scenes place and stretch with this, never with
    // windowSize().
    Size designSizeInPixels() const {
        return {designSize_.width * contentScale(), designSize_.height * contentScale()};
    }
    void setWindowSize(Size pixels) { windowSize_ = pixels; }
    // The real window (frame) size in pixels: for the shell's mapping of the design area and
    // the banner's screen height; not for scenes.
    Size windowSize() const { return windowSize_; }
    // Scale factors from design points to window pixels.
    float scaleX() const { return windowSize_.width / designSize_.width; }
    float scaleY() const { return windowSize_.height / designSize_.height; }
    // A window pixel (origin top left) to design points (origin bottom left).
    Vec2 windowToDesign(Vec2 pixel) const;
    Vec2 designToWindow(Vec2 point) const;
    // Whether a drawing view exists and its name.
    bool hasView() const { return !viewName_.empty(); }
    void createView(std::string name) { viewName_ = std::move(name); }
    const std::string& viewName() const { return viewName_; }

private:
    void finishTransition();
    void traceScene(Scene* scene, const char* phase);

    Scene* running_ = nullptr;   // retained
    Scene* incoming_ = nullptr;  // retained
    double transitionLength_ = 0;
    double transitionElapsed_ = 0;
    bool transitionFresh_ = false;
    bool actionsRunning_ = false;
    double frameInterval_ = 1.0 / 60;
    bool loopRunning_ = true;
    bool ended_ = false;
    Size designSize_{640, 960};
    Size windowSize_{640, 960};
    std::string viewName_;
};

}  // namespace engine
