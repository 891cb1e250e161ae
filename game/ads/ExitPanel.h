#pragma once
// The exit panel that both overlays show on the back key: the main menu's start-up popup and
// the exit dialog of every other scene. It is built from a timeline file (the plain panel, or
// the promotion panel with a rate-us button and two promoted apps as tiles of the exit image),
// finds which of its buttons lies under a touch, shows the pair of apps drawn at each opening,
// and makes the delayed part of every close. It also reads the exit rules the same way for
// both overlays, so the promotion panel is chosen, parsed and filled in one place. What each
// overlay does around it (banner messages, its menu, its touch gate) stays with the overlay.

#include <array>
#include <functional>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/scene/Timeline.h"

namespace engine {
class Engine;
class KeyValueStore;
struct HttpResponse;
class KeyListener;
class TimedAction;
enum class KeyCode;
class Node;
class Random;
class Sprite;
class Timeline;
}  // namespace engine

// Loads a panel's timeline file under `parent` as every overlay shows its panels: centred on
// the screen, global z 20, added at z 0, its timeline run on it and paused at frame 0 (the
// rest state, out of sight). Nothing (logged) when the file cannot be loaded.
engine::LoadedTimeline addPanelTimeline(engine::Node* parent, const char* file);

// Registers a key listener at the fixed priority the overlays' panels answer the back key at;
// released keys go to `onKey`. The caller keeps it and removes it when it goes.
engine::KeyListener* listenAtPanelPriority(engine::Engine& engine, std::function<void(engine::KeyCode)> onKey);

class ExitPanel {
public:
    ExitPanel();
    ~ExitPanel();
    // The buttons in the order a touch tests them.
    enum class Button { None, No, RateUs, App0, App1, Yes };

    // The plain panel and the promotion panel.
    static constexpr const char* kPlainFile = "exitMenu.csb";
    static constexpr const char* kPromotionFile = "exitMenuPort.csb";

    // Loads `file` under `parent` (once per panel): centred, global z 20, paused at its rest
    // frame, out of sight. False (logged) when the file cannot be loaded.
    bool build(engine::Node* parent, const char* file);

    // What the answer to the exit rules request made of this panel.
    enum class RulesAnswer {
        AlreadyUp,  // a panel was built before: nothing changes
        Plain,      // no promotion to show: the overlay builds the plain panel
        Promotion,  // the promotion panel is built and holds the four app names
    };
    // Reads the answer to the exit rules request (nullptr: none came). The answer only says
    // that the server is there; the rules the promotion fetch stored are what count. A failed
    // answer, stored rules that do not parse (the image's download failed since) or a
    // promotion file that cannot be loaded all leave the plain panel to the overlay. The
    // stored text goes to `storedRules` when given.
    RulesAnswer answerRules(engine::Node* parent, engine::KeyValueStore& store, const engine::HttpResponse* response,
                            std::string* storedRules = nullptr);
    // Makes the built promotion panel live: looks up its rate-us button and tiles and gives
    // both tiles the exit image from the store.
    void adoptPromotion(engine::KeyValueStore& store);

    bool built() const { return text_ != nullptr; }
    bool promotion() const { return app0_ != nullptr; }
    // Draws which two apps show (0: the sheet's top row, 1: its bottom row) and shows their
    // tiles. Only the promotion panel has tiles.
    void drawPair(engine::Random& random);
    int pair() const { return pair_; }
    // The package name of the app in a column (0 left, 1 right) for the current pair.
    const std::string& appName(int column) const;

    // The button under a touch (in the layer's space), tested by bounding box in the
    // coordinates of "text": no, rate us, the two apps, yes.
    Button hit(engine::Vec2 location) const;

    // Slides the panel in ("exitIn") or out ("exitOut").
    void slideIn();
    void slideOut();

    // The delayed part of a close, to run on the overlay. `pressed` says which button closed
    // the panel (None for the back key): rate us opens this app's store page at once; an app
    // tile runs `onTileStep` and opens its store page as the first step. After 0.5 s
    // `reopen` runs.
    engine::TimedAction* closeSteps(engine::Engine& engine, Button pressed, std::function<void()> onTileStep, std::function<void()> reopen) const;

    engine::Node* text() const { return text_; }
    engine::Node* root() const { return root_; }
    const std::array<std::string, 4>& names() const { return names_; }

private:
    void showTiles();

    engine::Node* root_ = nullptr;
    engine::RefPtr<engine::Timeline> timeline_;
    engine::Node* text_ = nullptr;
    engine::Node* yes_ = nullptr;
    engine::Node* no_ = nullptr;
    engine::Node* rateus_ = nullptr;
    engine::Sprite* app0_ = nullptr;
    engine::Sprite* app1_ = nullptr;
    std::string imagePath_;
    std::array<std::string, 4> names_;
    int pair_ = 0;
};
