#include "game/ads/ParentalGate.h"

#include <cstdio>

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"

namespace {

constexpr const char* kFont = "fonts/ARLRDBD_0.TTF";
const engine::Color4B kInk{74, 44, 58, 255};
// The digits of a wrong answer, while the panel shakes.
const engine::Color4B kWrongInk{214, 40, 64, 255};

// Above everything a scene draws (its panels use global z 20) and every listener it has.
constexpr int kGlobalZ = 1000;
constexpr int kLocalZ = 10000;
constexpr int kListenerPriority = -1000000;

// The two numbers of the sum: always a two-digit answer (23 to 98).
constexpr int kFirstLow = 12, kFirstHigh = 59;
constexpr int kSecondLow = 11, kSecondHigh = 39;

// Layout in design points (the gate lies over the whole 640 x 960 area, unscaled).
constexpr engine::Vec2 kCentre{320, 480};
constexpr engine::Vec2 kTitleAt{320, 802};
// The prompt and the sum, two lines centred between the title band (its bottom at 764) and
// the slot (its top at 674). The sum stays on one line: a long one ("fifty-seven plus
// thirty-seven") is set in a smaller size until it fits the width.
constexpr engine::Vec2 kQuestionAt{320, 719};
constexpr float kQuestionWidth = 500;
constexpr float kQuestionSize = 32;
constexpr float kQuestionSmallest = 20;
constexpr engine::Vec2 kSlotAt{320, 628};
constexpr engine::Vec2 kCloseAt{566, 842};
constexpr float kKeyColumns[3] = {190, 320, 450};
constexpr float kKeyRows[4] = {510, 395, 280, 165};
constexpr float kPressedScale = 0.9f;

// Digits 1 to 9 in three rows from the top, 0 below the middle column.
engine::Vec2 keyPosition(int key) {
    if (key == ParentalGate::kCloseKey) return kCloseAt;
    if (key == 0) return {kKeyColumns[1], kKeyRows[3]};
    // Key 6 gives column 5 % 3 = 2 and row 5 / 3 = 1, so it lies at 450, 395.
    return {kKeyColumns[(key - 1) % 3], kKeyRows[(key - 1) / 3]};
}

}  // namespace

std::string numberInWords(int n) {
    static const char* const ones[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    static const char* const teens[] = {"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                        "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char* const tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    // Numbers outside the tables come back as digits, so 120 gives "120" and no array is read out
    // of range.
    if (n < 0 || n > 99) return std::to_string(n);
    if (n < 10) return ones[n];
    if (n < 20) return teens[n - 10];
    // n is at least 20 here, so the first two entries of tens are not read: 42 gives "forty" and
    // then "-two", while 40 stays "forty".
    std::string words = tens[n / 10];
    if (n % 10) words += std::string("-") + ones[n % 10];
    return words;
}

ParentalGate* ParentalGate::current(engine::Engine& engine) {
    engine::Scene* scene = engine.stage().runningScene();
    return scene ? dynamic_cast<ParentalGate*>(scene->childByName(kNodeName)) : nullptr;
}

ParentalGate* ParentalGate::open(engine::Engine& engine, Passed passed) {
    engine::Scene* scene = engine.stage().runningScene();
    if (!scene) {
        engine::log("grown-up gate: no scene is running; nothing opens");
        return nullptr;
    }
    if (current(engine)) {
        engine::log("grown-up gate: already waiting for an answer; this link is dropped");
        return nullptr;
    }
    ParentalGate* gate = engine::createNodeIn<ParentalGate>(engine, std::move(passed));
    if (!gate) return nullptr;
    // Added under kNodeName, which is how current finds it and how a second open is refused.
    scene->addChild(gate, kLocalZ, kNodeName);
    return gate;
}

ParentalGate::ParentalGate(engine::Engine& engine, Passed passed) : Layer(engine), passed_(std::move(passed)) {}

ParentalGate::~ParentalGate() { removeListeners(); }

bool ParentalGate::init() {
    if (!Layer::init()) return false;
    engine::Engine& e = engine();
    setGlobalZ(kGlobalZ);

    engine::Sprite* shade = engine::Sprite::create(engine(), kShadeImage);
    shade->setAnchor({0, 0});
    if (shade->contentSize().width > 0)
        shade->setScale(640 / shade->contentSize().width, 960 / shade->contentSize().height);
    addChild(shade, 0);
    // Everything but the shade lies in one node, which shakes at a wrong answer.
    box_ = engine::Node::create(engine());
    box_->setName("box");
    addChild(box_, 1);
    engine::Sprite* panel = engine::Sprite::create(engine(), kPanelImage);
    panel->setPosition(kCentre);
    panel->setName("panel");
    box_->addChild(panel, 1);

    title_ = engine::Label::create(engine(), "For grown-ups", kFont, 46);
    title_->setTextColor(kInk);
    title_->setPosition(kTitleAt);
    box_->addChild(title_, 2);
    questionLabel_ = engine::Label::create(engine(), "", kFont, kQuestionSize);
    questionLabel_->setTextColor(kInk);
    questionLabel_->setPosition(kQuestionAt);
    questionLabel_->setName("question");
    box_->addChild(questionLabel_, 2);

    slot_ = engine::Sprite::create(engine(), kSlotImage);
    slot_->setPosition(kSlotAt);
    box_->addChild(slot_, 2);
    typedLabel_ = engine::Label::create(engine(), "", kFont, 60);
    typedLabel_->setTextColor(kInk);
    typedLabel_->setPosition(kSlotAt);
    box_->addChild(typedLabel_, 3);
    const int first = e.random().range(kFirstLow, kFirstHigh);
    const int second = e.random().range(kSecondLow, kSecondHigh);
    ask(first, second);

    char file[64];
    for (int key = 0; key <= kCloseKey; ++key) {
        if (key == kCloseKey)
            std::snprintf(file, sizeof file, "%s", kCloseImage);
        else
            std::snprintf(file, sizeof file, kKeyImagePattern, key);
        engine::Sprite* sprite = engine::Sprite::create(engine(), file);
        sprite->setPosition(keyPosition(key));
        sprite->setName(key == kCloseKey ? "close" : "key" + std::to_string(key));
        box_->addChild(sprite, 2);
        keys_[static_cast<size_t>(key)] = sprite;
    }

    // Listeners ahead of every other, so nothing under the gate hears a touch or a key.
    engine::WeakRef<ParentalGate> self(this);
    engine::TouchListener* touch = engine::TouchListener::create();
    touch->swallow = true;
    touch->onBegan = [self](const engine::Touch& t) {
        ParentalGate* gate = self.get();
        if (!gate || gate->finished_) return false;
        // While a wrong answer shows, touches are still taken from the scene but press nothing.
        if (gate->wrong_) return true;
        gate->pressedKey_ = gate->keyAt(t.location);
        if (gate->pressedKey_ >= 0) gate->keys_[static_cast<size_t>(gate->pressedKey_)]->setScale(kPressedScale);
        return true;
    };
    touch->onEnded = [self](const engine::Touch& t) {
        ParentalGate* gate = self.get();
        if (!gate || gate->pressedKey_ < 0) return;
        int key = gate->pressedKey_;
        gate->keys_[static_cast<size_t>(key)]->setScale(1);
        gate->pressedKey_ = -1;
        if (gate->keyAt(t.location) == key) gate->press(key);
    };
    touch->onCancelled = [self](const engine::Touch&) {
        ParentalGate* gate = self.get();
        if (!gate || gate->pressedKey_ < 0) return;
        gate->keys_[static_cast<size_t>(gate->pressedKey_)]->setScale(1);
        gate->pressedKey_ = -1;
    };
    touchListener_ = touch;
    e.events().add(touch, kListenerPriority);

    engine::KeyListener* keys = engine::KeyListener::create();
    keys->swallow = true;
    keys->onReleased = [self](engine::KeyCode key) {
        ParentalGate* gate = self.get();
        if (gate && engine::isBackKey(key)) gate->finish(false, "closed with the back key");
    };
    keyListener_ = keys;
    e.events().add(keys, kListenerPriority);

    // The spoken line, under the same sound switch as every effect.
    if (e.store().getBool(keys::effectState)) voice_ = e.audio().playEffect(kVoiceLine, false, 1.0f, 0.0f, 1.0f);
    engine::log("grown-up gate: waiting for the answer before a link opens");
    return true;
}

void ParentalGate::onExit() {
    // Leaving the scene in any way (the scene replaced, the gate removed) ends its listening.
    removeListeners();
    Layer::onExit();
}

// Called from finish, onExit and the destructor; the null checks and resets make a repeated call
// do nothing. With the engine gone there is no dispatcher to ask, so it returns at once.
void ParentalGate::removeListeners() {
    if (!engineAlive()) return;
    engine::EventDispatcher& events = engine().events();
    if (touchListener_) events.remove(touchListener_.get());
    if (keyListener_) events.remove(keyListener_.get());
    touchListener_ = nullptr;
    keyListener_ = nullptr;
}

engine::Vec2 ParentalGate::keyCentre(int key) const {
    if (key < 0 || key > kCloseKey) return {};
    // Uses the layout position, not the sprite's box, and the parent's space because sprite
    // positions are relative to the parent.
    return keys_[static_cast<size_t>(key)]->parent()->toWorldSpace(keyPosition(key));
}

void ParentalGate::ask(int first, int second) {
    first_ = first;
    second_ = second;
    question_ = "Tap the answer:\n" + numberInWords(first_) + " plus " + numberInWords(second_);
    questionLabel_->setText(question_);
    float size = kQuestionSize;
    questionLabel_->setFontSize(size);
    questionLabel_->updateContent();
    while (questionLabel_->contentSize().width > kQuestionWidth && size > kQuestionSmallest) {
        questionLabel_->setFontSize(--size);
        questionLabel_->updateContent();
    }
    typed_.clear();
    showTyped();
}

int ParentalGate::keyAt(engine::Vec2 point) const {
    engine::Vec2 local = box_->toNodeSpace(point);
    for (int key = 0; key <= kCloseKey; ++key) {
        engine::Sprite* sprite = keys_[static_cast<size_t>(key)];
        if (sprite && sprite->boundingBox().contains(local)) return key;
    }
    return -1;
}

void ParentalGate::showTyped() {
    // With an answer of 76 and "7" typed this shows "7 _".
    const std::string right = std::to_string(answer());
    std::string shown;
    for (size_t i = 0; i < right.size(); ++i) {
        if (i) shown += ' ';
        shown += i < typed_.size() ? typed_[i] : '_';
    }
    typedLabel_->setText(shown);
}

void ParentalGate::press(int key) {
    if (finished_ || wrong_ || key < 0 || key > kCloseKey) return;
    if (key == kCloseKey) {
        finish(false, "closed");
        return;
    }
    typed_ += static_cast<char>('0' + key);
    showTyped();
    const std::string right = std::to_string(answer());
    if (typed_.size() < right.size()) return;
    if (typed_ == right)
        finish(true, "passed");
    else
        showWrongAnswer();
}

void ParentalGate::showWrongAnswer() {
    using namespace engine::act;
    wrong_ = true;
    engine::Engine& e = engine();
    if (voice_) e.audio().stopEffect(voice_);
    voice_ = 0;
    if (e.store().getBool(keys::effectState)) e.audio().playEffect(kWrongSound, false, 1.0f, 0.0f, 1.0f);
    typedLabel_->setTextColor(kWrongInk);
    // A shake from side to side, a moment to read the red digits, then the gate closes.
    engine::WeakRef<ParentalGate> self(this);
    box_->runAction(sequence(moveBy(0.05, {-16, 0}), moveBy(0.1, {32, 0}), moveBy(0.1, {-32, 0}),
                             moveBy(0.1, {32, 0}), moveBy(0.05, {-16, 0}), wait(kWrongAnswerSeconds - 0.4),
                             call([self] {
                                 if (ParentalGate* gate = self.get()) gate->finish(false, "wrong answer");
                             })));
}

void ParentalGate::finish(bool pass, const char* why) {
    if (finished_) return;
    // Set first, so a call that arrives during the steps below returns at once.
    finished_ = true;
    engine::log("grown-up gate: %s; %s", why, pass ? "the link opens" : "nothing opens");
    // Kept alive until the end: removing the gate from the scene may release it.
    engine::RefPtr<ParentalGate> keep(this);
    // Taken out of the member, so the callback can run after the gate has left the scene and
    // cannot run twice.
    Passed passed = std::move(passed_);
    passed_ = nullptr;
    removeListeners();
    // Zero stands for no voice line, as when effects are switched off.
    if (voice_) engine().audio().stopEffect(voice_);
    voice_ = 0;
    removeFromParent();
    // Last, so the link opens with the gate's listeners and node already gone.
    if (pass && passed) passed();
}
