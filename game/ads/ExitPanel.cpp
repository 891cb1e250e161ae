/*
 * Builds an exit panel from a timeline file and turns touches on it into button values and
 * follow-up actions. A found "text" node marks the panel as built, and it is the parent space for
 * all button tests. For a promotion the order is answerRules, which builds the panel and stores
 * the names, then adoptPromotion, which finds the tiles, then drawPair for an opening. The pair
 * drawn there selects both the tile pictures and the store page that closeSteps opens.
 */
#include "game/ads/ExitPanel.h"

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Timeline.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/Promotion.h"
#include "game/common/Keys.h"

using namespace engine::act;

namespace {
constexpr int kPanelGlobalZ = 20;
constexpr int kPanelKeyPriority = 3;
constexpr double kReopenDelay = 0.5;

// A missing button counts as not touched, so hit can serve a panel without the rate-us button and
// tiles.
bool under(engine::Node* button, engine::Vec2 inText) { return button && button->boundingBox().contains(inText); }
}  // namespace

ExitPanel::ExitPanel() = default;
ExitPanel::~ExitPanel() = default;

engine::LoadedTimeline addPanelTimeline(engine::Node* parent, const char* file) {
    engine::LoadedTimeline loaded = engine::loadTimeline(parent->engine(), file);
    if (!loaded) {
        engine::log("panel: \"%s\" could not be loaded", file);
        return loaded;
    }
    loaded.root->setPosition(320, 480);
    loaded.root->setAnchor({0.5f, 0.5f});
    loaded.root->setGlobalZ(kPanelGlobalZ);
    parent->addChild(loaded.root, 0);
    // The timeline has to run on the root before it can play; the pause that follows holds it at
    // frame 0 until a slide is asked for.
    loaded.root->runAction(loaded.timeline);
    loaded.timeline->gotoFrameAndPause(0);
    return loaded;
}

engine::KeyListener* listenAtPanelPriority(engine::Engine& engine, std::function<void(engine::KeyCode)> onKey) {
    engine::KeyListener* listener = engine::KeyListener::create();
    listener->onReleased = std::move(onKey);
    engine.events().add(listener, kPanelKeyPriority);
    return listener;
}

// Once "text" has been found, a later call returns true without loading, even for a different
// file, so the first panel stays. The promotion's own nodes are left to adoptPromotion.
bool ExitPanel::build(engine::Node* parent, const char* file) {
    if (text_) return true;  // one panel per overlay
    engine::LoadedTimeline loaded = addPanelTimeline(parent, file);
    if (!loaded) return false;
    root_ = loaded.root;
    timeline_ = loaded.timeline;
    text_ = root_->findByName("text");
    if (text_) {
        yes_ = text_->findByName("yes");
        no_ = text_->findByName("no");
    }
    return true;
}

// The body of the response is not read. On the first two early returns `storedRules` is left
// untouched.
ExitPanel::RulesAnswer ExitPanel::answerRules(engine::Node* parent, engine::KeyValueStore& store,
                                              const engine::HttpResponse* response, std::string* storedRules) {
    if (built()) return RulesAnswer::AlreadyUp;
    if (!response || response->status != 200 || !response->error.empty()) return RulesAnswer::Plain;
    std::string rules = store.getString(keys::rulesExitMetaResponce, "");
    if (storedRules) *storedRules = rules;
    std::optional<promotion::ExitRules> parsed = promotion::parseExitRules(rules);
    // The rules are tested before build on purpose: a promotion panel built for unusable rules
    // would set text_ and block the plain panel.
    if (!parsed || !build(parent, kPromotionFile)) return RulesAnswer::Plain;
    names_ = parsed->names;
    return RulesAnswer::Promotion;
}

// Call it after answerRules has returned Promotion and before drawPair, which does nothing without
// the left tile. A tile node that is absent or not a sprite becomes null and is skipped from then
// on.
void ExitPanel::adoptPromotion(engine::KeyValueStore& store) {
    if (text_) {
        rateus_ = text_->findByName("rateus");
        app0_ = dynamic_cast<engine::Sprite*>(text_->findByName("exitAd_0"));
        app1_ = dynamic_cast<engine::Sprite*>(text_->findByName("exitAd_1"));
    }
    imagePath_ = store.getString(keys::exitImagePath, promotion::kNull);
    for (engine::Sprite* tile : {app0_, app1_})
        if (tile) tile->setImageFile(imagePath_);
}

void ExitPanel::drawPair(engine::Random& random) {
    if (!app0_) return;
    pair_ = random.range(0, 1);
    showTiles();
}

void ExitPanel::showTiles() {
    engine::Sprite* tiles[2] = {app0_, app1_};
    // The tile index is pair times 2 plus column: pair 1 shows tiles 2 and 3. appName uses the
    // same formula, so picture and store page match as long as both change together.
    for (int column = 0; column < 2; ++column)
        if (tiles[column]) promotion::showSheetTile(*tiles[column], imagePath_, pair_ * 2 + column, promotion::kExitTile);
}

// Any nonzero column counts as the right one, which keeps the index within 0 to 3 for the four
// names.
const std::string& ExitPanel::appName(int column) const {
    return names_[static_cast<size_t>(pair_ * 2 + (column ? 1 : 0))];
}

// The touch is converted on each call, so the test follows the panel's current position. The first
// match wins where boxes overlap.
ExitPanel::Button ExitPanel::hit(engine::Vec2 location) const {
    if (!text_) return Button::None;
    engine::Vec2 p = text_->toNodeSpace(location);
    if (under(no_, p)) return Button::No;
    if (under(rateus_, p)) return Button::RateUs;
    if (under(app0_, p)) return Button::App0;
    if (under(app1_, p)) return Button::App1;
    if (under(yes_, p)) return Button::Yes;
    return Button::None;
}

// Does nothing until build has supplied a timeline, as does slideOut.
void ExitPanel::slideIn() {
    if (timeline_) timeline_->play("exitIn");
}

void ExitPanel::slideOut() {
    if (timeline_) timeline_->play("exitOut");
}

// The rate-us page opens while the action is being made, not when it runs. The steps hold no
// pointer to the panel, but they do refer to the engine, which must outlive them.
engine::TimedAction* ExitPanel::closeSteps(engine::Engine& engine, Button pressed, std::function<void()> onTileStep,
                                           std::function<void()> reopen) const {
    if (pressed == Button::RateUs) promotion::openStorePage(engine, promotion::kOwnPackage);
    // `reopen` is called unchecked and so must not be empty, whereas `onTileStep` may be.
    auto later = call([reopen = std::move(reopen)] { reopen(); });
    if (pressed != Button::App0 && pressed != Button::App1) return sequence(wait(kReopenDelay), later);
    // The name is copied now, so a pair drawn before the step runs cannot change which page opens.
    std::string name = appName(pressed == Button::App1 ? 1 : 0);
    return sequence(call([&engine, onTileStep = std::move(onTileStep), name] {
                        if (onTileStep) onTileStep();
                        promotion::openStorePage(engine, name);
                    }),
                    wait(kReopenDelay), later);
}
