// Dress-up: every category shows its twelve items three a page and wearing one replaces the
// previous of that category only; the camera captures the screen into the writable directory
// and then leads on; home and back lead where they should; presses at the wrong moment do
// nothing.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/FileSystem.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/scene/Menu.h"
#include "engine/scene/SceneRenderer.h"
#include "engine/scene/ScreenCapture.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Label.h"
#include "game/activities/GamePlaySceneDressUp.h"
#include "game/activities/GamePlaySceneSnapShot.h"
#include "tests/game/GameFixture.h"
#include "tests/game/bridge/HostTestSupport.h"
#include "tests/support/ScriptedPlay.h"

namespace game_testing {
namespace {

namespace fs = std::filesystem;

// The fixture builds a game of its own for each test, with a real temporary directory to write
// photos into and recorders to read sounds and host messages from. Tests press buttons through
// taps at screen positions and then read the layer's own fields.
class DressUp : public GameFixture {
  protected:
    // Builds the engine here and not through the base SetUp, because the writable directory has to
    // be in the config before the engine is made. It may run again within one test, so it first
    // clears whatever an earlier run left.
    void SetUp() override {
        engine::setLogToStderr(false);
        writable = fs::temp_directory_path() /
                   ("dressup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A photo left by an earlier run would satisfy the exists() checks, so the directory
        // starts empty. Removing a path that is not there is no error.
        fs::remove_all(writable);
        fs::create_directories(writable);
        // The application is built on a reference to the engine, so it has to go first.
        app_.reset();
        engine_.reset();
        engine::EngineConfig config;
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        config.writableDir = writable.string();
        engine::EngineServices services;
        services.makeStore = [](engine::Engine&) { return std::make_unique<engine::MemoryStore>(); };
        services.makeAudio = [](engine::Engine& e) {
            return std::make_unique<engine::RecordingAudio>(e.files());
        };
        engine_ = std::make_unique<engine::Engine>(config, std::move(services));
        // Capturing starts before the launch, since sentAt() finds only the host messages that the
        // trace has captured.
        engine_->trace().startCapture();
        app_ = std::make_unique<SparkleApplication>(*engine_);
        ASSERT_TRUE(app_->launchInto("Policy"));
        // The launch scene is replaced at once, so the layer can be looked up before a frame has
        // run; the two frames after that let the new scene start.
        engine().stage().replace(GamePlaySceneDressUp::createScene(engine()), 0);
        scene = layer<GamePlaySceneDressUp>();
        ASSERT_NE(scene, nullptr);
        step(2);
    }
    // The directory is removed last, because the engine was told to write there and the base
    // teardown comes before it goes.
    void TearDown() override {
        GameFixture::TearDown();
        fs::remove_all(writable);
    }
    // A tap on the centre of a node, wherever it sits in the tree.
    void tapNode(engine::Node* n) {
        // The content size is in the node's own space, so half of it is the local centre: a node
        // of 100 by 60 gives (50, 30). toWorldSpace then takes in the place of every parent, which
        // a position alone would not.
        engine::Size s = n->contentSize();
        engine::Vec2 at = n->toWorldSpace({s.width / 2, s.height / 2});
        tap(at.x, at.y);
    }
    // The thumbnails on the open page, top to bottom.
    std::vector<engine::MenuItem*> pageItems() {
        // Goes two levels down, from the list to its rows to their children, and the cast leaves
        // out what is not a button. Without an open list the result is empty, so callers that take
        // front() need an open panel.
        std::vector<engine::MenuItem*> items;
        if (!scene->listLayer) return items;
        for (engine::Node* row : scene->listLayer->children())
            for (engine::Node* c : row->children())
                if (auto* item = dynamic_cast<engine::MenuItem*>(c)) items.push_back(item);
        return items;
    }
    // Categories are tagged from 1 while the buttons are stored from 0, so tag 3 presses
    // categoryButtons[2].
    void openCategory(int tag) {
        tapNode(scene->categoryButtons[tag - 1]);
        step(20);  // the panel has slid in
    }
    // Turns pages until the wanted index is on the open one. With three a page, index 7 takes two
    // presses: 0 + 3 and 3 + 3 are not past 7, but 6 + 3 is. The index must lie in 0 to 11, since
    // on the last page the next arrow is hidden, firstShown stays at 9 and the loop would have no
    // end.
    void wear(int tag, int index) {
        openCategory(tag);
        while (scene->firstShown + scene->pageSize <= index) {
            tapNode(scene->nextArrowMenu->children().front());
        }
        // A thumbnail's tag is its index in the whole category and not its place on the page, so
        // the page that starts at 6 holds tags 6, 7 and 8.
        for (engine::MenuItem* item : pageItems())
            if (item->tag() == index) return tapNode(item);
        FAIL() << "thumbnail " << index << " not shown";
    }
    // Compares only the start of the class name, as rfind from position 0 can match nowhere else.
    // With no running scene the answer is false.
    bool runningIs(const std::string& prefix) {
        return running() && running()->className().rfind(prefix, 0) == 0;
    }
    // Tells whether the file is among the recorded effects at all, not when or how often it was
    // played. The name has to match exactly, upper and lower case included.
    bool played(const std::string& file) {
        for (auto& e : audio().playedEffects())
            if (e.file == file) return true;
        return false;
    }

    fs::path writable;
    // Not owned: the stage's scene holds the layer, so a test that replaces the scene has to look
    // the layer up again before using this.
    GamePlaySceneDressUp* scene = nullptr;
};

TEST_F(DressUp, EveryCategoryPagesThroughItsTwelveThumbnails) {
    // In the order of the category tags, so tag 1 is dresses and tag 4 is nickles.
    const char* folders[] = {"dresses", "earrings", "headpins", "nickles"};
    for (int tag = 1; tag <= 4; ++tag) {
        SCOPED_TRACE(tag);
        openCategory(tag);
        ASSERT_NE(scene->panel, nullptr);
        EXPECT_EQ(scene->currentCategory, tag);
        EXPECT_EQ(scene->panel->position(), engine::Vec2(106, 508));
        // The list holds the names of the whole category and not just of the open page. Its
        // indexes start at 0 and the file numbers at 1, so entry 11 is t12.png.
        ASSERT_EQ(scene->thumbnailNames.size(), 12u);
        EXPECT_EQ(scene->thumbnailNames[0], std::string("dressup/") + folders[tag - 1] + "/t1.png");
        EXPECT_EQ(scene->thumbnailNames[11], std::string("dressup/") + folders[tag - 1] + "/t12.png");

        // Twelve items at three a page start pages at 0, 3, 6 and 9. The last one holds tags 9 to
        // 11.
        for (int first : {0, 3, 6, 9}) {
            EXPECT_EQ(scene->firstShown, first);
            std::vector<engine::MenuItem*> items = pageItems();
            ASSERT_EQ(items.size(), 3u);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(items[k]->tag(), first + k);
            // Heights grow upwards, so the first row has the larger y, and the gap of more than
            // 170 keeps the rows from lying over each other.
            EXPECT_GT(items[0]->parent()->position().y, items[1]->parent()->position().y + 170);
            EXPECT_EQ(scene->previousArrowMenu->isVisible(), first != 0);
            EXPECT_EQ(scene->nextArrowMenu->isVisible(), first != 9);
            // The last page has no next arrow to press, so the walk stops at 9.
            if (first != 9) tapNode(scene->nextArrowMenu->children().front());
        }
        // Back to the first page.
        for (int i = 0; i < 3; ++i) tapNode(scene->previousArrowMenu->children().front());
        // Three presses lead from 9 through 6 and 3 to 0.
        EXPECT_EQ(scene->firstShown, 0);
        EXPECT_FALSE(scene->previousArrowMenu->isVisible());
        EXPECT_TRUE(scene->nextArrowMenu->isVisible());
        tapNode(scene->previousArrowMenu->children().front());  // hidden: nothing happens
        EXPECT_EQ(scene->firstShown, 0);
    }
}

TEST_F(DressUp, ACategoryPressedWhileOpenStartsAFreshPanel) {
    openCategory(2);
    // Leaves the first page, so that a page number carried over to the next category would show as
    // 3.
    tapNode(scene->nextArrowMenu->children().front());
    ASSERT_EQ(scene->firstShown, 3);
    tapNode(scene->categoryButtons[3]);
    // One frame only: the slide has begun but not ended, which is how the check on x below can
    // tell a new panel from the old one moved on.
    step();
    EXPECT_EQ(scene->currentCategory, 4);
    EXPECT_EQ(scene->firstShown, 0);
    ASSERT_NE(scene->panel, nullptr);
    EXPECT_LT(scene->panel->position().x, 106);  // sliding in again
    // Panels are counted by their background picture, because scene->panel points to one at most
    // and would not show an old one left in the tree.
    int panels = 0;
    for (engine::Node* c : scene->children())
        if (c->imageName() == "dressup/grid.png") ++panels;
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(pageItems().front()->tag(), 0);
}

TEST_F(DressUp, WearingReplacesOnlyThatCategory) {
    // The reference keeps the first dress alive after the scene lets it go, so that its parent can
    // still be read below.
    engine::RefPtr<engine::Sprite> firstDress(scene->wornItems[0]);
    ASSERT_NE(firstDress.get(), nullptr);
    EXPECT_EQ(firstDress->parent(), scene);

    // The untagged first dress gives way to the first choice.
    wear(1, 4);
    ASSERT_NE(scene->wornItems[0], nullptr);
    EXPECT_NE(scene->wornItems[0], firstDress.get());
    EXPECT_EQ(firstDress->parent(), nullptr);
    // Choosing a thumbnail also closes the panel, so each wear() starts by opening its category
    // again.
    EXPECT_EQ(scene->panel, nullptr);
    EXPECT_TRUE(played("Sounds/9th-scene-dressup/item_selection.mp3"));
    EXPECT_TRUE(played("sounds/9th-scene-dressup/speaking/dress.mp3"));

    wear(2, 0);
    wear(4, 11);
    // Both are noted before the dress changes and the hair clip is added. Finding the same
    // pointers afterwards shows that the sprites were left alone and not made anew.
    engine::Sprite* earrings = scene->wornItems[1];
    engine::Sprite* necklace = scene->wornItems[3];
    wear(1, 7);
    wear(3, 2);

    // Each comparison adds 0 or 1. Worn items carry their category's tag as direct children of the
    // layer, so a count of 2 would mean that the replaced item was never removed.
    auto count = [&](int tag) {
        int n = 0;
        for (engine::Node* c : scene->children()) n += c->tag() == tag;
        return n;
    };
    for (int tag = 1; tag <= 4; ++tag) EXPECT_EQ(count(tag), 1) << tag;
    EXPECT_EQ(scene->wornItems[1], earrings);
    EXPECT_EQ(scene->wornItems[3], necklace);
    EXPECT_EQ(earrings->parent(), scene);
    EXPECT_EQ(necklace->parent(), scene);
    EXPECT_EQ(necklace->position(), engine::Vec2(357, 670));
    EXPECT_EQ(scene->wornItems[0]->position(), engine::Vec2(324, 378));
    // The hair clip of category 3 is drawn at 7, over the earrings at 6.
    EXPECT_EQ(scene->wornItems[2]->localZ(), 7);
    EXPECT_EQ(scene->wornItems[1]->localZ(), 6);
    // The spoken name differs from the folder: the items of headpins are announced as a hair clip.
    EXPECT_TRUE(played("sounds/9th-scene-dressup/speaking/hair clip.mp3"));

    // The worn picture is the chosen thumbnail's item.
    EXPECT_EQ(scene->wornItems[0]->imageName(), "dressup/dresses/8.png");
    EXPECT_EQ(necklace->imageName(), "dressup/nickles/12.png");
}

TEST_F(DressUp, TheCameraWritesThePhotoThenLeadsToThePhotoScene) {
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    engine::SceneRenderer renderer(canvas);
    renderer.attach(*engine_);
    // A panel is opened first so that there is one for the camera to hide.
    openCategory(3);
    tapNode(scene->cameraButton);
    // The photo shows the frame without the menu, the panel or the eyelids.
    EXPECT_FALSE(scene->menu->isVisible());
    EXPECT_FALSE(scene->eyelids->isVisible());
    // A blink still running could show the eyelids again before the picture is taken, so hiding
    // them is not enough: their actions have to be stopped as well.
    EXPECT_EQ(scene->eyelids->runningActionCount(), 0u);
    ASSERT_NE(scene->panel, nullptr);
    EXPECT_FALSE(scene->panel->isVisible());
    EXPECT_TRUE(scene->photoFrame->isVisible());
    EXPECT_TRUE(played("sounds/camera.mp3"));

    // Each round draws a frame for the capture to take, waits for the writing, and steps so that
    // the report can reach the scene. The limit of 60 turns a photo that never comes into a failed
    // check instead of a hang.
    for (int i = 0; i < 60 && !fs::exists(writable / "GalleryImageName.png"); ++i) {
        renderer.render(engine().stage());
        engine::ScreenCapture::of(*engine_).waitIdle();
        step();
    }
    EXPECT_TRUE(fs::exists(writable / "GalleryImageName.png"));
    EXPECT_EQ(fs::path(engine().files().writableDir()), writable);
    for (int i = 0; i < 60 && !runningIs("GamePlaySceneSnapShot"); ++i) {
        renderer.render(engine().stage());
        step();
    }
    EXPECT_TRUE(runningIs("GamePlaySceneSnapShot"));
    // The engine lives on until TearDown while the renderer ends with this function, so the two
    // are parted here.
    renderer.detach();
}

// A capture writer that fails as storage does when it is full or read-only, leaving the
// target as it was.
engine::ScreenCapture::FileWriter failingWriter(const char* why) {
    // Keeps only the pointer to the text, so `why` has to outlive the writer; the callers pass
    // string literals. The path is ignored, which is what leaves the target untouched.
    return [why](const engine::Image&, const std::string&, std::string* error) {
        if (error) *error = why;
        return false;
    };
}

TEST_F(DressUp, APhotoThatCannotBeWrittenStillLeadsToThePhotoSceneAndOut) {
    // An older photo lies in the file: the scene must not pass it off as the new one.
    {
        engine::Image red = engine::Image::blank(4, 4);
        // Four bytes make a pixel, and the first and last are set to 255: opaque red, unlike any
        // picture the scene would draw.
        for (size_t i = 0; i < red.pixels.size(); i += 4) red.pixels[i] = red.pixels[i + 3] = 255;
        std::ofstream(writable / "GalleryImageName.png", std::ios::binary) << *engine::encodePng(red);
    }
    // Kept both to compare with after a failed save and to put back at the end of each case.
    const auto oldBytes = engine::readWholeFile((writable / "GalleryImageName.png").string());
    struct Case {
        const char* what;
        bool renderer;
        const char* failure;  // what the writer says
    };
    // In the last case no renderer is attached when the camera is pressed, so there is no drawn
    // picture to fall back on, and the photo scene has to manage with an empty one.
    for (Case c : {Case{"full disk", true, "No space left on device"},
                   Case{"read-only storage", true, "Read-only file system"},
                   Case{"nothing draws the screen", false, "No space left on device"}}) {
        SCOPED_TRACE(c.what);
        engine().stage().replace(GamePlaySceneDressUp::createScene(engine()), 0);
        step(2);
        scene = layer<GamePlaySceneDressUp>();
        ASSERT_NE(scene, nullptr);
        engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
        engine::SceneRenderer renderer(canvas);
        if (c.renderer) renderer.attach(*engine_);
        engine::ScreenCapture& capture = engine::ScreenCapture::of(*engine_);
        // Set anew in each case, since all three share one engine and each ends with the writer
        // taken out again.
        capture.setFileWriter(failingWriter(c.failure));
        // The trace keeps the messages of earlier cases, so the checks count from here: the second
        // case starts at 1 and ends at 2.
        const size_t saves = sentAt(trace(), "savePhoto").size();

        wear(1, 5);
        tapNode(scene->cameraButton);
        engine::Image drawn;
        for (int i = 0; i < 60 && !runningIs("GamePlaySceneSnapShot"); ++i) {
            if (c.renderer) {
                // The capture takes its picture inside render(). A count above zero before the
                // call and zero after it marks that very frame, whose pixels are copied before the
                // next frame draws over them.
                const bool waiting = capture.pending() > 0;
                renderer.render(engine().stage());
                if (waiting && capture.pending() == 0) drawn = *canvas.framebuffer();
            }
            capture.waitIdle();
            step();
        }
        ASSERT_TRUE(runningIs("GamePlaySceneSnapShot")) << "no way on from the camera";
        step(30);
        auto* photo = layer<GamePlaySceneSnapShot>();
        ASSERT_NE(photo, nullptr);
        EXPECT_EQ(engine::readWholeFile((writable / "GalleryImageName.png").string()), oldBytes)
            << "the older photo is left as it was";
        // The picture on show is the one just drawn, from memory; and the scene says it was not kept.
        ASSERT_NE(photo->photo, nullptr);
        if (c.renderer) {
            ASSERT_NE(photo->photo->texture(), nullptr);
            // Equal pixels, with a scale of 1 below, show that the photo on display is the
            // captured frame itself and not the older file loaded again.
            EXPECT_EQ(photo->photo->texture()->image().pixels, drawn.pixels);
            EXPECT_FLOAT_EQ(photo->photo->scaleX(), 1);
        } else {
            EXPECT_TRUE(photo->photo->empty());
        }
        ASSERT_NE(photo->notice, nullptr);
        EXPECT_TRUE(photo->notice->isVisible());
        EXPECT_EQ(photo->noticeText->text(), GamePlaySceneSnapShot::kNotSavedText);
        EXPECT_TRUE(photo->noticeText->isVisible());

        // Save fails the same way: home and save come back, nothing goes to the host.
        renderer.attach(*engine_);
        tapNode(photo->saveItem);
        // Checked right after the tap, before the next frame is drawn, because that frame is the
        // one to be saved.
        EXPECT_FALSE(photo->notice->isVisible()) << "not in the picture";
        for (int i = 0; i < 10; ++i) {
            renderer.render(engine().stage());
            capture.waitIdle();
            step();
        }
        EXPECT_TRUE(photo->menu->isVisible());
        EXPECT_TRUE(photo->saveItem->isEnabled());
        EXPECT_TRUE(photo->notice->isVisible());
        // The host must not hear of a photo that was not stored, so the count stands where it was.
        EXPECT_EQ(sentAt(trace(), "savePhoto").size(), saves);

        // Space comes back: the next save keeps the photo and tells the host.
        capture.setFileWriter(nullptr);
        tapNode(photo->saveItem);
        for (int i = 0; i < 10 && sentAt(trace(), "savePhoto").size() == saves; ++i) {
            renderer.render(engine().stage());
            capture.waitIdle();
            step();
        }
        EXPECT_EQ(sentAt(trace(), "savePhoto").size(), saves + 1);
        EXPECT_FALSE(photo->notice->isVisible());
        // Without a writer of the test's own the capture writes files itself again, so the older
        // photo is replaced at last.
        EXPECT_NE(engine::readWholeFile((writable / "GalleryImageName.png").string()), oldBytes);
        tapNode(photo->homeItem);
        step(30);
        EXPECT_TRUE(runningIs("MainMenu"));
        renderer.detach();

        // The next case starts from the older photo again.
        std::ofstream(writable / "GalleryImageName.png", std::ios::binary) << *oldBytes;
    }
}

TEST_F(DressUp, LeavingDuringTheCameraReleasesTheScene) {
    // The game ends 1 to 9 frames after the camera: while the capture waits for its frame,
    // while the file is written, and with its report queued. Each time the scene goes.
    for (int frames = 1; frames <= 9; ++frames) {
        SCOPED_TRACE(frames);
        // Called by hand because every pass destroys its game. The first pass simply rebuilds what
        // the test was given.
        SetUp();
        // A weak reference does not keep the scene alive, so it reads null only if nothing else,
        // such as a pending capture's callback, still holds the scene.
        engine::WeakRef<GamePlaySceneDressUp> watched(scene);
        {
            engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
            engine::SceneRenderer renderer(canvas);
            renderer.attach(*engine_);
            tapNode(scene->cameraButton);
            for (int i = 0; i < frames; ++i) {
                renderer.render(engine().stage());
                step();
            }
            // There is no waitIdle() before this, so the capture is ended at whatever stage it has
            // reached. The renderer is still attached and outlives the engine here.
            app_.reset();
            engine_.reset();
        }
        EXPECT_EQ(watched.get(), nullptr) << "the scene outlived the game";
    }
}

TEST_F(DressUp, HomeAndBackLeadOnceWhereTheyShould) {
    struct Case {
        const char* button;
        const char* to;
    };
    for (Case c : {Case{"home", "MainMenu"}, Case{"back", "GamePlayScene_7"}}) {
        SCOPED_TRACE(c.button);
        engine().stage().replace(GamePlaySceneDressUp::createScene(engine()), 0);
        step(2);
        scene = layer<GamePlaySceneDressUp>();
        ASSERT_NE(scene, nullptr);
        // The name is made a std::string because comparing two char pointers would compare
        // addresses and not letters.
        engine::MenuItem* b = std::string(c.button) == "home" ? scene->homeButton : scene->backButton;
        tapNode(b);
        EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(played("sounds/selection.mp3"));
        // A second press before the fade ends changes nothing.
        scene->eventHandler(scene->homeButton);
        // Called directly, as in the line before, it goes past the disabled buttons, so the scene
        // itself has to remember that it is already leaving. Otherwise the target would change or
        // a photo would appear.
        scene->forwardButtonTapped();
        step(30);
        EXPECT_TRUE(runningIs(c.to));
        EXPECT_FALSE(fs::exists(writable / "GalleryImageName.png"));
    }
}

TEST_F(DressUp, TheScriptedPlayDressesTheGirlAndEndsAtThePhoto) {
    // As in a headless run: a renderer is attached but nothing draws, so the capture draws
    // the frame itself.
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    engine::SceneRenderer renderer(canvas);
    renderer.attach(*engine_);
    // The play ends in another scene, so this reference keeps the dress-up layer alive for the
    // checks on what was worn.
    engine::RefPtr<GamePlaySceneDressUp> keep(scene);
    EXPECT_EQ(test_support::runPlay(engine(), "dressup_play.script").error, "");
    // The file is written in the background; its completion comes at the next frame, then
    // the 0.8 s fade.
    engine::ScreenCapture::of(*engine_).waitIdle();
    step(30);
    renderer.detach();

    EXPECT_EQ(scene->wornItems[0]->imageName(), "dressup/dresses/2.png");
    EXPECT_EQ(scene->wornItems[1]->imageName(), "dressup/earrings/4.png");
    EXPECT_EQ(scene->wornItems[2]->imageName(), "dressup/headpins/1.png");
    EXPECT_EQ(scene->wornItems[3]->imageName(), "dressup/nickles/3.png");
    EXPECT_TRUE(fs::exists(writable / "GalleryImageName.png"));
    EXPECT_TRUE(runningIs("GamePlaySceneSnapShot"));
}

TEST_F(DressUp, TouchesOutsideTheButtonsDoNothing) {
    const size_t children = scene->childCount();
    tap(320, 480);
    tap(50, 500);
    step(10);
    EXPECT_EQ(scene->childCount(), children);
    EXPECT_EQ(scene->panel, nullptr);
    // Category 0 means that none has been opened yet, as the tags start at 1.
    EXPECT_EQ(scene->currentCategory, 0);
    EXPECT_TRUE(runningIs("GamePlaySceneDressUp"));
}

}  // namespace
}  // namespace game_testing
