// The grown-up gate before links out: off by default; when on, a link opens only after the
// written sum is answered on the keypad, and every other way out (a wrong answer, the close
// button, the back key, the scene going) opens nothing and leaves the scene as it was.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/HostSettings.h"
#include "engine/runtime/TreeDump.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/Sprite.h"
#include "game/ads/ParentalGate.h"
#include "game/ads/Promotion.h"
#include "game/ads/exitMenu.h"
#include "tests/game/promotion/PromotionFixture.h"

namespace promotion_testing {
namespace {

using Urls = std::vector<std::string>;
// Passed to the gate as the link and compared with what was opened, so the text must come through
// unchanged.
const std::string kOwnStorePage = "market://details?id=net.rezuduvevovezore.SparkleAtelier";

// A scene layer that counts the touches and back keys that reach it.
class CountingLayer : public engine::Layer {
public:
    using engine::Layer::Layer;
    // Returning true claims the touch. The count therefore goes up only for touches that no
    // listener in front, such as the gate or the menu, has taken first.
    bool onTouchBegan(const engine::Touch&) override {
        ++touches;
        return true;
    }
    int touches = 0;
    int keys = 0;
    int menuPresses = 0;
};

// The fixture boots a game and offers a small scene whose layer counts what reaches it. A test
// turns the gate on, opens a link, acts on the gate through real touches and keys, and then looks
// at the opened links and at the counts.
class ParentalGateTest : public PromotionFixture {
protected:
    void SetUp() override {
        PromotionFixture::SetUp();
        boot(false);
    }
    // Goes in by the command-line way and stays for the life of the engine, so a test sets it
    // before opening the link.
    void gateSetting(const char* value) {
        engine().settings().setFromCommandLine(std::string(engine::kParentalGateSetting), value);
    }
    // A running scene with a touch listener, a menu at (100, 100) and a back-key listener.
    CountingLayer* showScene() {
        // May be called again within a test: the new scene then replaces the running one. The
        // returned layer belongs to its scene, so it should not be used after the next call.
        engine::Scene* scene = engine::Scene::create(engine());
        scene->setClassName("GateHost");
        CountingLayer* layer = engine::createNodeIn<CountingLayer>(engine());
        scene->addChild(layer);
        layer->listenToTouches(true);
        engine::MenuItem* item = engine::menuItemWithImages(engine(), "back_btn.png", "back_btn.png",
                                                            [layer](engine::MenuItem*) { ++layer->menuPresses; });
        item->setPosition(100, 100);
        menu_ = engine::Menu::create(engine(), {item});
        // The menu lies above the layer, so a tap at (100, 100) is meant to count as a menu press,
        // while one elsewhere counts as a touch of the layer.
        layer->addChild(menu_, 1);
        engine::KeyListener* keys = engine::KeyListener::create();
        // Counts releases only, so one press of the back key counts once.
        keys->onReleased = [layer](engine::KeyCode) { ++layer->keys; };
        engine().events().add(keys, layer);
        engine::Stage& stage = engine().stage();
        // The first scene of an engine has nothing to replace and is started in another way.
        if (stage.runningScene())
            stage.replace(scene, 0);
        else
            stage.runFirst(scene);
        // One frame lets the new scene start before the test sends it any input.
        step();
        return layer;
    }
    // Press and release come in separate frames, so a tap takes two. Other steps count on this: a
    // two-digit answer lasts four frames.
    void tap(engine::Vec2 p) {
        engine().queueTouch(engine::TouchPhase::Began, p);
        step();
        engine().queueTouch(engine::TouchPhase::Ended, p);
        step();
    }
    void back() {
        engine().queueKey(engine::KeyCode::Back, true);
        engine().queueKey(engine::KeyCode::Back, false);
        step();
    }
    // Taps the digits of `number` on the gate's keypad.
    void enter(int number) {
        // The gate is looked up once, before the first digit. The last tap may close it, so the
        // pointer is not used after the loop. The character '7' minus '0' gives key 7.
        ParentalGate* gate = ParentalGate::current(engine());
        ASSERT_NE(gate, nullptr);
        for (char digit : std::to_string(number)) tap(gate->keyCentre(digit - '0'));
    }
    Urls openedUrls() {
        // Hands over the links opened since the last call and clears the list, so no check sees a
        // link twice.
        Urls urls = opener().opened();
        opener().clear();
        return urls;
    }
    // Counts instead of answering yes or no, so that a sound played twice is noticed too.
    size_t played(const char* file) {
        size_t n = 0;
        for (const auto& e : static_cast<engine::RecordingAudio&>(engine().audio()).playedEffects())
            if (e.file == file) ++n;
        return n;
    }
    size_t voiceLines() { return played(ParentalGate::kVoiceLine); }
    // Frames of a wrong answer's showing, rounded up, and one more for the gate to go.
    static int wrongAnswerFrames() { return static_cast<int>(std::ceil(ParentalGate::kWrongAnswerSeconds * 30)) + 1; }

    // The menu of the scene shown last, owned by that scene.
    engine::Menu* menu_ = nullptr;
};

TEST_F(ParentalGateTest, WithTheSettingOffOrUnsetALinkOpensAtOnce) {
    // The null case has to come first: a value stays set once given, so the setting is unset only
    // in the first round. A word that is neither on nor off, here "maybe", leaves the gate off.
    for (const char* value : {static_cast<const char*>(nullptr), "off", "0", "maybe"}) {
        if (value) gateSetting(value);
        showScene();
        EXPECT_TRUE(promotion::openStorePage(engine(), "net.rezuduvevovezore.PetSalon"));
        EXPECT_EQ(openedUrls(), Urls{"market://details?id=net.rezuduvevovezore.PetSalon"}) << (value ? value : "unset");
        EXPECT_EQ(ParentalGate::current(engine()), nullptr);
    }
}

TEST_F(ParentalGateTest, TheGateTakesEveryTouchAndOnlyTheRightAnswerOpensTheLink) {
    gateSetting("on");
    CountingLayer* layer = showScene();
    promotion::openLinkOut(engine(), kOwnStorePage);
    ParentalGate* gate = ParentalGate::current(engine());
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(openedUrls().empty()) << "nothing opens before the answer";
    EXPECT_EQ(voiceLines(), 1u) << "the spoken line asks for a grown-up";

    // Drawn over everything: the last node of the drawing order belongs to the gate.
    engine::Node* last = nullptr;
    // Each visited node overwrites the one before, which leaves the node drawn last and so on top.
    engine().stage().runningScene()->visitInDrawOrder([&](engine::Node* n, const engine::Affine&, float) { last = n; });
    ASSERT_NE(last, nullptr);
    bool inGate = false;
    // The topmost node may lie deep inside the gate, so its parents are followed up to the root in
    // search of the gate.
    for (engine::Node* n = last; n; n = n->parent()) inGate = inGate || n == gate;
    EXPECT_TRUE(inGate);

    // The scene's menu, its layer and its key listener hear nothing while the gate is up.
    tap({100, 100});
    tap({400, 700});
    EXPECT_EQ(layer->menuPresses, 0);
    EXPECT_EQ(layer->touches, 0);
    EXPECT_EQ(gate->typed(), "") << "a tap beside the keys enters nothing";

    enter(gate->answer());
    // The right digits alone open the link: there is no confirming key to press.
    EXPECT_EQ(openedUrls(), Urls{kOwnStorePage});
    EXPECT_EQ(ParentalGate::current(engine()), nullptr);
    tap({100, 100});
    // Exactly 1 also shows that the earlier tap on the same spot was not merely held back until
    // the gate had gone.
    EXPECT_EQ(layer->menuPresses, 1) << "the scene answers again once the gate is gone";
    EXPECT_EQ(layer->keys, 0);
}

TEST_F(ParentalGateTest, EveryOtherWayOutOpensNothingAndLeavesTheSceneAsItWas) {
    struct Case {
        const char* way;
        std::function<void(ParentalGate&)> leave;
    };
    const Case cases[] = {
        {"a wrong answer",
         [this](ParentalGate& g) {
             // Needs two digits that are surely wrong: 50, or 51 when 50 happens to be the answer.
             enter(g.answer() == 50 ? 51 : 50);
             step(wrongAnswerFrames());
         }},
        {"a first digit of 0",
         [this](ParentalGate& g) {
             tap(g.keyCentre(0));
             EXPECT_NE(ParentalGate::current(engine()), nullptr) << "one digit of two is not an answer yet";
             // The second 0 completes the entry. 00 can never be right, since the answers have two
             // digits and start at 10.
             tap(g.keyCentre(0));
             step(wrongAnswerFrames());
         }},
        {"the close button", [this](ParentalGate& g) { tap(g.keyCentre(ParentalGate::kCloseKey)); }},
        {"the back key", [this](ParentalGate&) { back(); }},
    };
    gateSetting("on");
    for (const Case& c : cases) {
        CountingLayer* layer = showScene();
        // A scene in the middle of things: touch gate closed, its menu disabled.
        store().setBool(keys::touchState, false);
        // Both are set to the unusual state on purpose: a gate that simply switched everything
        // back on when closing would be caught.
        menu_->setEnabled(false);
        // Taken before the gate exists, so an equal text afterwards means that the gate left
        // neither a node nor a changed value that the dump shows.
        const std::string before = engine::dumpTreeJson(engine().stage().runningScene());
        promotion::openLinkOut(engine(), kOwnStorePage);
        ParentalGate* gate = ParentalGate::current(engine());
        ASSERT_NE(gate, nullptr) << c.way;
        c.leave(*gate);
        // One more frame, for the ways that close the gate by a tap or a key and have not waited
        // for it to go.
        step();
        EXPECT_EQ(ParentalGate::current(engine()), nullptr) << c.way;
        EXPECT_TRUE(openedUrls().empty()) << c.way;
        EXPECT_EQ(engine::dumpTreeJson(engine().stage().runningScene()), before) << c.way;
        // The fallback is true, so false can only come from the stored value: a key that had been
        // removed would fail as well.
        EXPECT_FALSE(store().getBool(keys::touchState, true)) << c.way;
        EXPECT_FALSE(menu_->isEnabled()) << c.way;
        EXPECT_EQ(layer->keys, 0) << c.way << ": the back key stays with the gate";
        EXPECT_EQ(layer->touches, 0) << c.way;
    }
}

// A wrong answer is shown before the gate closes: the panel shakes, the digits turn red, the
// spoken line gives way to a falling tone, and the keys and the scene hear nothing meanwhile.
TEST_F(ParentalGateTest, AWrongAnswerShakesThePanelAndSoundsBeforeTheGateCloses) {
    gateSetting("on");
    CountingLayer* layer = showScene();
    promotion::openLinkOut(engine(), kOwnStorePage);
    ParentalGate* gate = ParentalGate::current(engine());
    ASSERT_NE(gate, nullptr);
    engine::Node* box = gate->findByName("box");
    ASSERT_NE(box, nullptr);
    // The position before any shaking, from which the swing is measured and to which the panel has
    // to return.
    const engine::Vec2 rest = box->position();
    const int wrong = gate->answer() == 50 ? 51 : 50;
    // Kept as text now, so the right digits can be tapped later while the wrong ones are on show.
    const std::string right = std::to_string(gate->answer());
    enter(wrong);

    EXPECT_EQ(ParentalGate::current(engine()), gate) << "the gate stays up while the wrong answer shows";
    EXPECT_TRUE(gate->showingWrongAnswer());
    EXPECT_EQ(played(ParentalGate::kWrongSound), 1u);
    EXPECT_EQ(gate->typed(), std::to_string(wrong)) << "the digits entered stay in the slot";
    const engine::Color4B ink = gate->typedLabel()->textColor();
    // Asks for a colour that is clearly red without fixing the shade: a red of 200 passes with a
    // green of up to 99.
    EXPECT_GT(ink.r, 2 * ink.g) << "the wrong digits are shown in red";

    // The panel moves from side to side and comes back to rest; nothing pressed meanwhile counts.
    float farthest = 0;
    for (int frame = 0; frame < 10; ++frame) {
        step();
        // The swing goes both ways, so the distance is taken without its sign, and the largest of
        // the ten frames is kept.
        farthest = std::max(farthest, std::abs(box->position().x - rest.x));
    }
    EXPECT_GE(farthest, 8.0f) << "the panel shakes";
    for (char digit : right) tap(gate->keyCentre(digit - '0'));
    tap({100, 100});
    EXPECT_EQ(gate->typed(), std::to_string(wrong)) << "no key is taken while the wrong answer shows";
    EXPECT_EQ(layer->menuPresses, 0);
    EXPECT_EQ(layer->touches, 0);
    // Ten frames and three taps of two frames each have passed since the wrong answer, so its
    // showing has to last longer than these 16.
    EXPECT_NE(ParentalGate::current(engine()), nullptr);
    EXPECT_NEAR(box->position().x, rest.x, 1e-3) << "the panel is back at rest";

    // A full showing is waited for again, which is more than what is left of it.
    step(wrongAnswerFrames());
    EXPECT_EQ(ParentalGate::current(engine()), nullptr);
    EXPECT_TRUE(openedUrls().empty()) << "the right digits tapped during the showing opened nothing";
}

TEST_F(ParentalGateTest, TheWrongAnswerToneFollowsTheEffectsSwitch) {
    gateSetting("on");
    showScene();
    // Switched off before the link is opened, so that the whole life of the gate runs without
    // effects.
    store().setBool(keys::effectState, false);
    promotion::openLinkOut(engine(), kOwnStorePage);
    ParentalGate* gate = ParentalGate::current(engine());
    ASSERT_NE(gate, nullptr);
    enter(gate->answer() == 50 ? 51 : 50);
    // Only the sound depends on the switch: the wrong answer is still shown.
    EXPECT_TRUE(gate->showingWrongAnswer());
    EXPECT_EQ(played(ParentalGate::kWrongSound), 0u);
}

// Every sum the gate can ask fits its place: both lines across the panel, in a legible size,
// clear of the title band above and of the slot below.
TEST_F(ParentalGateTest, EverySumFitsBetweenTheTitleAndTheSlot) {
    gateSetting("on");
    showScene();
    promotion::openLinkOut(engine(), kOwnStorePage);
    ParentalGate* gate = ParentalGate::current(engine());
    ASSERT_NE(gate, nullptr);
    // A bounding box is given in the space of the node's parent. The boxes are compared without
    // conversion, so the panel, the slot and the labels have to share one parent.
    engine::Rect panel = gate->findByName("panel")->boundingBox();
    const float titleBandBottom = panel.origin.y + panel.size.height - 116;  // the band of the panel picture
    const engine::Rect slot = gate->slot()->boundingBox();
    float smallest = 100;
    std::string smallestSum;
    // 48 first numbers and 29 second ones make 1392 sums, with answers from 12 + 11 = 23 to 59 +
    // 39 = 98, so all of them have two digits.
    for (int first = 12; first <= 59; ++first) {
        for (int second = 11; second <= 39; ++second) {
            // Puts a new sum to the gate already open, which spares opening one for each pair.
            gate->ask(first, second);
            engine::Label* q = gate->questionLabel();
            // The label has to lay out the new text first, or the box read next could be that of
            // the sum before.
            q->updateContent();
            const engine::Rect box = q->boundingBox();
            const std::string sum = numberInWords(first) + " plus " + numberInWords(second);
            ASSERT_EQ(gate->question(), "Tap the answer:\n" + sum);
            ASSERT_GE(box.origin.x, panel.origin.x + 30) << sum;
            ASSERT_LE(box.origin.x + box.size.width, panel.origin.x + panel.size.width - 30) << sum;
            ASSERT_LE(box.origin.y + box.size.height, titleBandBottom) << sum << ": against the title";
            ASSERT_GE(box.origin.y, slot.origin.y + slot.size.height) << sum << ": against the slot";
            // The text is meant to take two lines, the prompt and the sum. At a font size of 30
            // the limit is 75, enough for two lines but not for a third.
            ASSERT_LE(box.size.height, 2.5f * q->fontSize()) << sum << ": the sum wrapped";
            // Remembers the sum along with its size, so that a failure below can name the one that
            // came out too small.
            if (q->fontSize() < smallest) smallest = q->fontSize(), smallestSum = sum;
        }
    }
    EXPECT_GE(smallest, 26.0f) << "the longest sum, \"" << smallestSum << "\", is still easy to read";
    EXPECT_LE(gate->titleLabel()->boundingBox().maxY(), panel.maxY()) << "the title stays on the panel";
    EXPECT_GE(gate->titleLabel()->boundingBox().minY(), titleBandBottom) << "the title stays in its band";
}

TEST_F(ParentalGateTest, TheSumIsDrawnAnewEachTimeFromTheSeededSource) {
    gateSetting("on");
    showScene();
    std::set<int> answers;
    std::vector<std::string> questions;
    for (int opening = 0; opening < 30; ++opening) {
        // The same seed at openings 20 and 25 makes openings 20 to 24 and 25 to 29 two equal runs,
        // compared at the end.
        if (opening == 20) engine().random().reseed(99);
        if (opening == 25) engine().random().reseed(99);
        promotion::openLinkOut(engine(), kOwnStorePage);
        ParentalGate* gate = ParentalGate::current(engine());
        ASSERT_NE(gate, nullptr);
        EXPECT_GE(gate->answer(), 10) << "always two digits, so 0 never starts an answer";
        EXPECT_LE(gate->answer(), 99);
        // No digit may appear in the question, so only someone who can read the words can work out
        // the sum.
        EXPECT_EQ(gate->question().find_first_of("0123456789"), std::string::npos)
            << "written in words only: " << gate->question();
        EXPECT_NE(gate->question().find(numberInWords(gate->first()) + " plus " + numberInWords(gate->second())),
                  std::string::npos);
        answers.insert(gate->answer());
        questions.push_back(gate->question());
        // Closes the gate without an answer. Left open, it would cause the next link to be dropped
        // and no new sum to be drawn.
        back();
    }
    // Five of the 30 openings repeat others, so at most 25 answers can differ. Asking for 12
    // leaves room for sums that meet by chance.
    EXPECT_GE(answers.size(), 12u) << "the sums vary";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(questions[20 + i], questions[25 + i]) << "the same seed, the same sums";
}

TEST_F(ParentalGateTest, NumbersAreWrittenInWords) {
    // One number for each way of forming the words: zero, a single digit, a teen, a round ten, and
    // tens with a hyphenated unit up to 99.
    const std::pair<int, const char*> cases[] = {{0, "zero"},       {7, "seven"},  {13, "thirteen"}, {20, "twenty"},
                                                 {42, "forty-two"}, {59, "fifty-nine"}, {99, "ninety-nine"}};
    for (const auto& [n, words] : cases) EXPECT_EQ(numberInWords(n), words);
}

TEST_F(ParentalGateTest, ASecondLinkWhileTheGateIsUpIsDropped) {
    gateSetting("on");
    showScene();
    engine::LogCapture logs;
    promotion::openLinkOut(engine(), kOwnStorePage);
    ParentalGate* gate = ParentalGate::current(engine());
    ASSERT_NE(gate, nullptr);
    promotion::openLinkOut(engine(), "market://details?id=net.rezuduvevovezore.PetSalon");
    // The same pointer shows that the first gate stayed and was not replaced by one for the second
    // link.
    EXPECT_EQ(ParentalGate::current(engine()), gate);
    EXPECT_TRUE(logs.contains("this link is dropped"));
    enter(gate->answer());
    EXPECT_EQ(openedUrls(), Urls{kOwnStorePage});
}

TEST_F(ParentalGateTest, WhenTheSceneGoesTheGateGoesWithItAndOpensNothing) {
    gateSetting("on");
    showScene();
    promotion::openLinkOut(engine(), kOwnStorePage);
    ASSERT_NE(ParentalGate::current(engine()), nullptr);
    // Replaces the scene while its gate is still up, which is the way out tested here.
    CountingLayer* next = showScene();
    step(3);
    EXPECT_EQ(ParentalGate::current(engine()), nullptr);
    tap({400, 700});
    back();
    // One tap gives exactly one touch, so the new scene hears its input straight away.
    EXPECT_EQ(next->touches, 1) << "no listener of the old gate is left swallowing touches";
    EXPECT_EQ(next->keys, 1);
    EXPECT_TRUE(openedUrls().empty());
}

TEST_F(ParentalGateTest, TheSpokenLineFollowsTheEffectsSwitch) {
    gateSetting("on");
    showScene();
    store().setBool(keys::effectState, false);
    promotion::openLinkOut(engine(), kOwnStorePage);
    ASSERT_NE(ParentalGate::current(engine()), nullptr);
    EXPECT_EQ(voiceLines(), 0u);
}

// The exit dialog's rate-us button with the gate on and failed once, next to the same play
// with the gate off: apart from the link, the scene ends up the same, frame for frame.
class ParentalGateExitTest : public ParentalGateTest {
protected:
    // Leaves out the boot of the class above, because play() boots a fresh game for each of its
    // two runs.
    void SetUp() override { PromotionFixture::SetUp(); }
    struct Outcome {
        std::string tree;
        bool touchState = false;
        bool menuEnabled = false;
        bool panelShown = false;
        Urls urls;
    };
    // Both runs take the same steps for the same number of frames, with the gate as the only
    // difference, so their outcomes can be compared as a whole.
    Outcome play(bool gate) {
        boot();
        if (gate) gateSetting("on");
        auto showDialogScene = [this] {
            engine::Scene* scene = engine::Scene::create(engine());
            scene->setClassName("ExitHost");
            engine::Layer* layer = engine::Layer::create(engine());
            scene->addChild(layer);
            menu_ = engine::Menu::create(
                engine(), {engine::menuItemWithImages(engine(), "back_btn.png", "back_btn.png", nullptr)});
            layer->addChild(menu_, 1);
            dialog_ = dynamic_cast<exitMenu*>(exitMenu::create(menu_, layer));
            layer->addChild(dialog_, 100);
            engine::Stage& stage = engine().stage();
            if (stage.runningScene())
                stage.replace(scene, 0);
            else
                stage.runFirst(scene);
        };
        showDialogScene();
        // The first scene is there to get the dialog's picture downloaded. The scene is then built
        // a second time, so that its dialog starts with the picture at hand and has a promotion
        // panel.
        EXPECT_TRUE(pumpUntil([this] { return store().getBool(keys::downloadExitImageComplete); }));
        showDialogScene();
        EXPECT_TRUE(pumpUntil([this] { return dialog_->listeningToKeys(); }));
        EXPECT_TRUE(dialog_->promotionPanel());
        // Reseeded only after the waiting, whose length may differ between the runs, so that both
        // go on from the same random numbers.
        engine().random().reseed(3);
        back();
        step(12);
        engine::Node* rateus = dialog_->panelText()->findByName("rateus");
        engine::Rect box = rateus->boundingBox();
        // The button's box is in its parent's space, so the parent converts the centre to the
        // screen position for the tap.
        tap(rateus->parent()->toWorldSpace({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2}));
        // With the gate: a wrong answer (0.2 s) and its showing; without it, only the time passes.
        if (gate) {
            ParentalGate* g = ParentalGate::current(engine());
            EXPECT_NE(g, nullptr);
            // Any two digits but the right ones will do: 33, or 34 when 33 is the answer.
            if (g) enter(g->answer() == 33 ? 34 : 33);
            step(wrongAnswerFrames());
            EXPECT_EQ(ParentalGate::current(engine()), nullptr);
        } else {
            // Four frames stand for the two digit taps of the other run, so both scenes have lived
            // equally long when they are compared.
            step(4 + wrongAnswerFrames());
        }
        // Gives the dialog time to finish closing and to reopen the touch gate before the state is
        // read.
        step(30);
        return {engine::dumpTreeJson(engine().stage().runningScene()), store().getBool(keys::touchState, true),
                menu_->isEnabled(), dialog_->panelShown(), openedUrls()};
    }
    exitMenu* dialog_ = nullptr;
};

TEST_F(ParentalGateExitTest, AFailedGateLeavesTheExitDialogsSceneAsTheLinkWould) {
    serve();
    // The run without the gate comes first and serves as the measure: its link opens, and the
    // state it ends in is what the failed gate has to match.
    Outcome open = play(false);
    Outcome gated = play(true);
    EXPECT_EQ(open.urls, Urls{kOwnStorePage});
    EXPECT_TRUE(gated.urls.empty());
    // The whole tree is compared as text, so a leftover node of the gate or an animation at
    // another point would show, as far as the dump records it.
    EXPECT_EQ(gated.tree, open.tree);
    EXPECT_TRUE(open.touchState) << "the dialog reopened the touch gate 0.5 s after closing";
    EXPECT_EQ(gated.touchState, open.touchState);
    EXPECT_EQ(gated.menuEnabled, open.menuEnabled);
    EXPECT_EQ(gated.panelShown, open.panelShown);
}

}  // namespace
}  // namespace promotion_testing
