// The photo scene: the picture from the writable directory (or none), the count up to the
// coin total, the save capture and its host message (or, when it fails, the way to try
// again), and the way home; the pictures taken under a banner strip.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/action/ActionManager.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Image.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/SceneRenderer.h"
#include "engine/scene/ScreenCapture.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlaySceneDressUp.h"
#include "game/activities/GamePlaySceneSnapShot.h"
#include "game/common/Keys.h"
#include "tests/game/GameFixture.h"
#include "tests/game/bridge/HostTestSupport.h"

namespace game_testing {
namespace {

// Runs the snapshot scene against an in-memory store, recorded audio and a temporary directory on
// disk, so a test controls the picture, the coins and the time. A test writes the picture first if
// it wants one, then opens the scene, steps frames and reads the scene's fields. Saving takes
// more: a renderer must be attached and frames drawn, because the capture takes what is drawn, and
// the host message follows the capture. Without a renderer the same path shows the failure.
constexpr const char* kSelection = "sounds/selection.mp3";
constexpr const char* kCamera = "sounds/camera.mp3";

// A game fixture whose writable directory is a fresh temporary folder.
class Photo : public GameFixture {
  protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        // The seed and the test name in the folder's name keep the tests of one run apart;
        // leftovers under the same name are removed before use.
        dir_ = std::filesystem::temp_directory_path() /
               ("photo_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::EngineConfig config;
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        config.writableDir = dir_.string();
        engine::EngineServices services;
        services.makeStore = [](engine::Engine&) { return std::make_unique<engine::MemoryStore>(); };
        services.makeAudio = [](engine::Engine& e) { return std::make_unique<engine::RecordingAudio>(e.files()); };
        engine_ = std::make_unique<engine::Engine>(config, std::move(services));
        engine_->trace().startCapture();
        app_ = std::make_unique<SparkleApplication>(*engine_);
        ASSERT_TRUE(app_->launchInto("Policy"));
    }
    void TearDown() override {
        // The renderer was attached to the engine, so it goes before the base teardown; the
        // directory goes last.
        renderer_.reset();
        GameFixture::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // A solid picture of w x h as the dress-up capture.
    void writePhoto(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        engine::Image image;
        image.width = w;
        image.height = h;
        for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, 255});
        auto png = engine::encodePng(image);
        ASSERT_TRUE(png);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // open() builds the scene that shows it.
        std::ofstream(photoPath(), std::ios::binary) << *png;
    }
    std::string photoPath() { return (dir_ / GamePlaySceneSnapShot::kPhotoFile).string(); }
    void open(int coins = 0) {
        // The total is stored before the scene is created, so the count finds it however early it
        // is read. Replacing over 0 seconds and taking one step make the new scene the running
        // one.
        store().setInt(keys::kCollectedCoins, coins);
        engine().stage().replace(GamePlaySceneSnapShot::createScene(engine()), 0);
        step();
        scene = layer<GamePlaySceneSnapShot>();
        ASSERT_NE(scene, nullptr);
    }
    // Thirty frames make a second, rounded to the nearest: 0.55 s gives 17 frames, 0.6 s gives 18.
    void wait(double s) { step(static_cast<int>(s * 30 + 0.5)); }
    // Draws and steps frame by frame until `done` holds (at most `frames`).
    template <class Pred>
    bool drawUntil(Pred done, int frames = 60) {
        // The condition is tested before each frame and once more at the end, so a result of the
        // last step still counts. Waiting for the capture to go idle before stepping keeps the
        // outcome independent of how long it takes.
        for (int i = 0; i < frames && !done(); ++i) {
            if (renderer_) renderer_->render(engine().stage());
            engine::ScreenCapture::of(*engine_).waitIdle();
            step();
        }
        return done();
    }
    void attachRenderer() {
        renderer_ = std::make_unique<engine::SceneRenderer>(canvas_);
        renderer_->attach(*engine_);
    }
    size_t effectsOf(const std::string& file) {
        size_t n = 0;
        for (auto& e : audio().playedEffects())
            if (e.file == file) ++n;
        return n;
    }

    std::filesystem::path dir_;
    // Declared before the renderer, which is built on it, so it is destroyed after the renderer.
    engine::PixmanCanvas canvas_{engine::EngineConfig{}.designSize};
    std::unique_ptr<engine::SceneRenderer> renderer_;
    GamePlaySceneSnapShot* scene = nullptr;
};

TEST_F(Photo, ThePictureFillsTheDesignAreaAndThePanelIsCentredOnAnyWindow) {
    // Scenes see the design size (640 x 960) whatever the window's pixels, so the photo is
    // stretched by the same factors and the panel sits in the middle on every screen.
    const engine::Size windows[] = {{320, 480}, {640, 960}, {1080, 1920}};
    for (engine::Size window : windows) {
        SCOPED_TRACE(std::to_string(int(window.width)) + "x" + std::to_string(int(window.height)));
        engine().stage().setWindowSize(window);
        writePhoto(32, 48, 200, 0, 0);
        open();
        ASSERT_NE(scene->photo, nullptr);
        EXPECT_EQ(scene->photo->contentSize(), engine::Size(32, 48));
        // 640 / 32 and 960 / 48 are both 20, and the window size must not enter into it.
        EXPECT_FLOAT_EQ(scene->photo->scaleX(), 20);
        EXPECT_FLOAT_EQ(scene->photo->scaleY(), 20);
        EXPECT_EQ(scene->photo->position(), engine::Vec2(0, 0));
        EXPECT_EQ(scene->photo->localZ(), 0);
        EXPECT_EQ(scene->menu->localZ(), 5);
        wait(0.55);
        ASSERT_NE(scene->scorePanel, nullptr);
        EXPECT_EQ(scene->scorePanel->position(), engine::Vec2(320, 480));
    }
    EXPECT_TRUE(engine().trace().capturedOfKind("missing").empty()) << "an asset is missing";
}

TEST_F(Photo, AMissingPictureLeavesAnEmptyPhotoAndTheSceneWorks) {
    open(2);
    ASSERT_NE(scene->photo, nullptr);
    EXPECT_EQ(scene->photo->contentSize(), engine::Size(0, 0));
    // Dividing 640 by a width of 0 would give an infinite scale, so the empty picture has to be
    // handled apart.
    EXPECT_TRUE(std::isfinite(scene->photo->scaleX()) && std::isfinite(scene->photo->scaleY()));
    wait(2);
    ASSERT_NE(scene->scoreLabel, nullptr);
    EXPECT_EQ(scene->scoreLabel->text(), "2");
    tap(100, 150);
    wait(0.6);
    EXPECT_NE(running()->className(), "GamePlaySceneSnapShot");
}

TEST_F(Photo, TheScoreCountsUpToTheCoinTotalAndStops) {
    for (int coins : {0, 3, 40}) {
        SCOPED_TRACE(coins);
        writePhoto(4, 4, 0, 0, 200);
        open(coins);
        wait(0.55);  // the panel is built at 0.5 s, still at scale 0, its label empty
        ASSERT_NE(scene->scorePanel, nullptr);
        EXPECT_FLOAT_EQ(scene->scorePanel->scaleX(), 0);
        EXPECT_EQ(scene->scoreLabel->text(), "");
        EXPECT_EQ(scene->scoreLabel->fontSize(), 80);
        EXPECT_EQ(scene->scoreLabel->textColor(), (engine::Color4B{255, 255, 0, 255}));
        wait(0.8);  // grown: the count has begun
        EXPECT_FLOAT_EQ(scene->scorePanel->scaleX(), 1);
        wait(2);
        EXPECT_EQ(scene->scoreLabel->text(), std::to_string(coins));
        // The counter stands one past the value shown: with 3 coins the label ends at "3" and
        // shownCount at 4, with none at "0" and 1.
        EXPECT_EQ(scene->shownCount, coins + 1);
        EXPECT_EQ(engine().actions().countFor(scene->scoreLabel), 0u) << "the count goes on";
        // By the end of this wait 17 + 24 + 60 + 195 frames have passed, about 9.9 seconds, so the
        // panel is gone.
        wait(6.5);  // shrunk away by 9.0 s, then the sparkle and the completion sound
        EXPECT_FLOAT_EQ(scene->scorePanel->scaleX(), 0);
        EXPECT_EQ(effectsOf("sounds/completion.mp3"), 1u);
        // The list of sounds must be empty for the next total, or its completion sound would be
        // counted as the second.
        audio().clearPlayed();
    }
}

TEST_F(Photo, SaveCapturesWithoutTheButtonsAndSendsSavePhotoOnce) {
    writePhoto(8, 8, 0, 200, 0);
    open();
    attachRenderer();
    tap(100, 350);
    EXPECT_FALSE(scene->saveItem->isEnabled());
    // The menu is hidden at once so that the captured frame holds no buttons; it returns after the
    // capture.
    EXPECT_FALSE(scene->menu->isVisible());
    EXPECT_EQ(effectsOf(kSelection), 1u);
    EXPECT_EQ(effectsOf(kCamera), 1u);
    ASSERT_TRUE(drawUntil([this] { return !sentAt(trace(), "savePhoto").empty(); }));
    EXPECT_TRUE(scene->menu->isVisible());
    std::vector<HostOut> saves;
    for (const HostOut& h : hostOuts(trace()))
        if (h.name == "savePhoto") saves.push_back(h);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].params, "");  // no parameters
    EXPECT_EQ(saves[0].text, R"({"calling_method_name":"savePhoto"})");

    // The new file is the screen as drawn without the menu: green where the buttons stood.
    auto bytes = engine::readWholeFile(photoPath());
    ASSERT_TRUE(bytes);
    auto saved = engine::decodePng(*bytes);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->width, static_cast<int>(engine().stage().designSizeInPixels().width));
    for (engine::Vec2 button : {engine::Vec2(100, 350), engine::Vec2(100, 150)}) {
        // Scene y grows upwards while image rows run downwards, so the row is the height minus y:
        // with 960 rows, 350 becomes 610.
        const uint8_t* px = saved->at(static_cast<int>(button.x), saved->height - static_cast<int>(button.y));
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(px[1], 200);
        EXPECT_EQ(px[2], 0);
    }

    // A second press does nothing: the item stays disabled.
    tap(100, 350);
    // The condition is never met, so all ten frames run and a second message would have time to
    // appear.
    drawUntil([] { return false; }, 10);
    EXPECT_EQ(sentAt(trace(), "savePhoto").size(), 1u);
    EXPECT_EQ(effectsOf(kCamera), 1u);
}

TEST_F(Photo, AFailedSaveBringsHomeAndSaveBackAndSaysSo) {
    writePhoto(8, 8, 0, 200, 0);
    open();
    tap(100, 350);  // no renderer: the capture fails
    drawUntil([this] { return engine::ScreenCapture::of(*engine_).pending() == 0; }, 10);
    step(3);
    EXPECT_TRUE(sentAt(trace(), "savePhoto").empty());
    EXPECT_TRUE(scene->menu->isVisible());
    EXPECT_TRUE(scene->saveItem->isEnabled());
    ASSERT_NE(scene->notice, nullptr);
    EXPECT_TRUE(scene->notice->isVisible());
    // Tried again once something draws: kept, and the notice goes.
    attachRenderer();
    tap(100, 350);
    ASSERT_TRUE(drawUntil([this] { return !sentAt(trace(), "savePhoto").empty(); }));
    EXPECT_FALSE(scene->notice->isVisible());
    EXPECT_FALSE(scene->saveItem->isEnabled());
}

TEST_F(Photo, ASaveWhileTheCoinBoxShowsLeavesItOutOfThePhoto) {
    writePhoto(8, 8, 0, 200, 0);
    open(25);
    attachRenderer();
    wait(1);  // the coin box is growing
    ASSERT_NE(scene->scorePanel, nullptr);
    ASSERT_GT(scene->scorePanel->scaleX(), 0.3f);
    tap(100, 350);
    EXPECT_FALSE(scene->scorePanel->isVisible());
    ASSERT_TRUE(drawUntil([this] { return !sentAt(trace(), "savePhoto").empty(); }));
    EXPECT_TRUE(scene->scorePanel->isVisible()) << "back once the photo is taken";
    auto saved = engine::decodePng(*engine::readWholeFile(photoPath()));
    ASSERT_TRUE(saved);
    size_t other = 0;
    for (int y = 0; y < saved->height; ++y)
        for (int x = 0; x < saved->width; ++x) {
            const uint8_t* px = saved->at(x, y);
            other += !(px[0] == 0 && px[1] == 200 && px[2] == 0);
        }
    EXPECT_EQ(other, 0u) << "the photo holds more than the picture";
}

TEST_F(Photo, UnderABannerStripThePhotoIsTakenAndSavedAtFullSize) {
    // The play's last two scenes, dress-up's camera to the photo's save; once as on a screen
    // without a banner, once after a 96 px banner was reported (the layers shrink to 0.9).
    engine().stage().setWindowSize({640, 960});
    auto play = [this](bool banner) {
        store().setBool(keys::isOnMain, false);  // reached from the mirror, not the main menu
        store().setBool(keys::scaleY, banner);
        store().setInt(keys::adData, banner ? 96 : 0);
        std::filesystem::remove(photoPath());
        attachRenderer();
        engine().stage().replace(GamePlaySceneDressUp::createScene(engine()), 0);
        step(2);
        auto* dressUp = layer<GamePlaySceneDressUp>();
        EXPECT_FLOAT_EQ(dressUp->scaleY(), banner ? 0.9f : 1.0f) << "the screen keeps the banner's scale";
        dressUp->forwardButtonTapped();
        EXPECT_TRUE(drawUntil([this] { return running()->className() == "GamePlaySceneSnapShot"; }));
        auto shot = engine::decodePng(*engine::readWholeFile(photoPath()));
        wait(1);
        scene = layer<GamePlaySceneSnapShot>();
        EXPECT_FLOAT_EQ(scene->scaleY(), banner ? 0.9f : 1.0f);
        const size_t saves = sentAt(trace(), "savePhoto").size();
        tap(100, 350);
        EXPECT_TRUE(drawUntil([&] { return sentAt(trace(), "savePhoto").size() > saves; }));
        auto saved = engine::decodePng(*engine::readWholeFile(photoPath()));
        tap(100, 150);
        wait(0.6);
        return std::make_pair(*shot, *saved);
    };
    const auto [plainShot, plainSaved] = play(false);
    const auto [bannerShot, bannerSaved] = play(true);
    ASSERT_EQ(plainShot.width, 640);
    ASSERT_EQ(plainShot.height, 960);
    // The top rows of the plain pictures are the room, not black.
    for (const engine::Image* image : {&plainShot, &plainSaved}) {
        size_t black = 0;
        for (int y = 0; y < 182; ++y)
            for (int x = 0; x < 640; ++x) black += image->at(x, y)[0] + image->at(x, y)[1] + image->at(x, y)[2] == 0;
        EXPECT_LT(black, 640u * 182 / 10);
    }
    // Under the banner the pictures are the same, row for row: no band, the bride at full height.
    for (int y : {0, 50, 95, 96, 181, 182, 300, 480, 700, 900, 959})
        for (int x : {0, 160, 320, 480, 639}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(0, std::memcmp(bannerShot.at(x, y), plainShot.at(x, y), 4));
            EXPECT_EQ(0, std::memcmp(bannerSaved.at(x, y), plainSaved.at(x, y), 4));
        }
    EXPECT_EQ(bannerShot.pixels, plainShot.pixels);
    EXPECT_EQ(bannerSaved.pixels, plainSaved.pixels);
}

TEST_F(Photo, HomeLeadsToTheMainMenu) {
    writePhoto(8, 8, 0, 200, 0);
    open();
    tap(100, 150);
    // Disabled by the press itself, so a second press during the change of scene finds no active
    // button.
    EXPECT_FALSE(scene->homeItem->isEnabled());
    EXPECT_EQ(effectsOf(kSelection), 1u);
    wait(0.6);
    const std::string cls = "MainMenu";
    EXPECT_EQ(running()->className(), cls);
}

}  // namespace
}  // namespace game_testing
