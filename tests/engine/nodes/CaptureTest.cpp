// Screen capture: the next drawn frame goes to a PNG of the writable directory and the
// completion arrives on the main thread, at a frame after the write.

#include <filesystem>

#include "engine/render/none/NullCanvas.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/SceneRenderer.h"
#include "engine/scene/ScreenCapture.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/nodes/NodesFixture.h"

namespace engine::testing {
namespace {

// Drives ScreenCapture through whole requests and judges each by the completion, the trace, the
// stored outcome and the decoded PNG. A request passes through three stages: a draw takes the
// picture, waitIdle() lets the write finish, and the next step() delivers the completion. The
// tests either walk these stages by hand to check what is visible in between, or leave them to
// pump(). Positions in the scene count y from the bottom while image rows count from the top, so
// pixel checks flip y against the height of 960.
class Capture : public NodesFixture {
protected:
    // What a completion reported. The call count tells a completion that has not run yet from one
    // that reported failure, since ok is false in both.
    struct Outcome {
        int calls = 0;
        bool ok = false;
        std::string path;
    };
    // The completion writes through a reference, so the Outcome must outlive the request: each
    // test declares it before asking and pumps until the completion has run.
    ScreenCapture::Completion recordInto(Outcome& o) {
        return [&o](bool ok, const std::string& path) {
            ++o.calls;
            o.ok = ok;
            o.path = path;
        };
    }
    // Frames of draw-then-step until the completion has run (at most 100).
    void pump(SceneRenderer* renderer, const Outcome& o) {
        // Stops after the step in which the completion ran. If it never runs, calls stays 0 and ok
        // stays false, so the caller's own checks fail instead of the test hanging.
        for (int i = 0; i < 100 && o.calls == 0; ++i) {
            if (renderer) renderer->render(engine().stage());
            // Waiting before the step makes the result ready for that very frame, so the number of
            // frames does not depend on how fast the file is written.
            ScreenCapture::of(*engine_).waitIdle();
            step(1);
        }
    }
};

TEST_F(Capture, RoundTripWritesTheNextDrawnFrame) {
    Sprite* s = Sprite::create(engine(), "arrow.png");
    s->setPosition(320, 480);
    scene()->addChild(s);
    Sprite* hidden = Sprite::create(engine(), "white.png");
    hidden->setPosition(100, 100);
    scene()->addChild(hidden);
    PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    SceneRenderer renderer(canvas);
    renderer.attach(*engine_);
    // Draws one frame with the white sprite still visible. A capture that reused this older frame
    // would show white where the check below expects black.
    renderer.render(engine().stage());

    Outcome o;
    hidden->setVisible(false);  // hidden just before asking: not in the picture
    ScreenCapture::of(*engine_).capture("GalleryImageName.png", recordInto(o));
    EXPECT_EQ(ScreenCapture::of(*engine_).pending(), 1u);
    step(1);
    EXPECT_EQ(o.calls, 0);  // nothing drawn yet
    renderer.render(engine().stage());
    EXPECT_EQ(ScreenCapture::of(*engine_).pending(), 0u);
    // A copy, because later draws go into the same framebuffer.
    Image expected = *canvas.framebuffer();
    ScreenCapture::of(*engine_).waitIdle();
    EXPECT_EQ(o.calls, 0);  // finished, but reported only at the next frame
    step(1);
    ASSERT_EQ(o.calls, 1);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.path, engine().files().writablePath("GalleryImageName.png"));
    auto lines = trace().capturedOfKind("capture");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("file":"GalleryImageName.png","ok":true)"), std::string::npos) << lines[0];

    auto bytes = readWholeFile(o.path);
    ASSERT_TRUE(bytes);
    auto image = decodePng(*bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 640);
    ASSERT_EQ(image->height, 960);
    EXPECT_EQ(image->pixels, expected.pixels);  // opaque pixels survive the round trip exactly
    // The hidden sprite's place is black; the arrow's centre row is there.
    EXPECT_EQ(image->at(100, 860)[0], 0);
    // The 64 pixel wide arrow is centred on x 320 and so starts at 288; column 300 lies in its red
    // half (220). Row 480 is below the white band, which covers only the top 6 rows.
    EXPECT_GT(image->at(300, 480)[0], 200);

    // A sprite of the file shows the new picture even after an earlier load of it.
    Sprite* shown = Sprite::create(engine(), o.path);
    // Loading the file here, before it is overwritten, is what makes the texture lookup at the end
    // meaningful: it must return the second picture, not this one.
    EXPECT_EQ(shown->contentSize(), Size(640, 960));
    hidden->setVisible(true);
    Outcome again;
    ScreenCapture::of(*engine_).capture("GalleryImageName.png", recordInto(again));
    pump(&renderer, again);
    EXPECT_TRUE(again.ok);
    RefPtr<Texture> reread = RenderServices::of(*engine_).textures().get(o.path);
    EXPECT_GT(reread->image().at(100, 860)[0], 200);  // the white sprite is in the new capture
}

TEST_F(Capture, WithoutRegularDrawingTheCaptureDrawsTheFrameItself) {
    Sprite* s = Sprite::create(engine(), "white.png");
    s->setPosition(320, 480);
    scene()->addChild(s);
    PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    SceneRenderer renderer(canvas);
    renderer.attach(*engine_);  // attached, but nothing calls render() (a headless run)
    Outcome o;
    ScreenCapture::of(*engine_).capture("quiet.png", recordInto(o));
    s->setVisible(false);  // hidden later in the same frame: the picture shows the end of the frame
    pump(nullptr, o);
    ASSERT_TRUE(o.ok);
    auto image = decodePng(*readWholeFile(o.path));
    ASSERT_TRUE(image);
    // The sprite covers this pixel, so a picture taken at the moment of the request would hold 255
    // here.
    EXPECT_EQ(image->at(320, 480)[0], 0);
}

TEST_F(Capture, FailuresAreReportedAndLeaveNoFile) {
    struct Case {
        const char* what;
        const char* file;
        bool withRenderer;
        bool nullCanvas;
    } cases[] = {
        {"no renderer attached", "a.png", false, false},
        {"a canvas that holds no picture", "b.png", true, true},
        {"a folder that does not exist", "missing-folder/c.png", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PixmanCanvas pixman(engine::EngineConfig{}.designSize);
        NullCanvas none(engine::EngineConfig{}.designSize);
        // The renderer takes its canvas by reference, so both canvases are built in every round
        // and outlive it.
        SceneRenderer renderer(c.nullCanvas ? static_cast<Canvas&>(none) : static_cast<Canvas&>(pixman));
        if (c.withRenderer) renderer.attach(*engine_);
        Outcome o;
        ScreenCapture::of(*engine_).capture(c.file, recordInto(o));
        pump(c.withRenderer ? &renderer : nullptr, o);
        EXPECT_EQ(o.calls, 1);
        EXPECT_FALSE(o.ok);
        std::string path = engine().files().writablePath(c.file);
        EXPECT_FALSE(std::filesystem::exists(path));
        auto parent = std::filesystem::path(path).parent_path();
        // The third case has no parent folder, and iterating over a missing directory would throw.
        if (std::filesystem::exists(parent)) {
            for (const auto& entry : std::filesystem::directory_iterator(parent)) {
                // Looks for the name anywhere in the entry, so a partly written file such as
                // "a.png.tmp" would count as left behind too.
                EXPECT_EQ(entry.path().filename().string().find(std::filesystem::path(c.file).filename().string()),
                          std::string::npos)
                    << "left behind: " << entry.path();
            }
        }
    }
    auto lines = trace().capturedOfKind("capture");
    // One line per case: a failed capture is traced as well, even when nothing could be drawn.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_NE(l.find(R"("ok":false)"), std::string::npos) << l;
}

TEST_F(Capture, AFullSizeNodeIsCapturedUnscaledWhileTheScreenKeepsItsScale) {
    // A layer squeezed to 0.9 from the bottom, as under a banner strip, with a white square
    // at its top edge.
    Node* layer = Node::create(engine());
    layer->setContentSize({640, 960});
    layer->setAnchor({0, 0});
    layer->setScaleY(0.9f);
    scene()->addChild(layer);
    Sprite* top = Sprite::create(engine(), "white.png");
    // Anchored by its top left corner, the square touches the layer's top edge at y 960.
    top->setAnchor({0, 1});
    top->setPosition(0, 960);
    layer->addChild(top);
    PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    SceneRenderer renderer(canvas);
    renderer.attach(*engine_);

    Outcome o;
    ScreenCapture::Options options;
    options.fullSize = layer;
    ScreenCapture::of(*engine_).capture("full.png", recordInto(o), options);
    renderer.render(engine().stage());
    // Copied now because pump() draws again.
    const Image shown = *canvas.framebuffer();
    EXPECT_FLOAT_EQ(layer->scaleY(), 0.9f) << "the node keeps its scale";
    pump(&renderer, o);
    ASSERT_TRUE(o.ok);
    auto image = decodePng(*readWholeFile(o.path));
    ASSERT_TRUE(image);
    EXPECT_GT(image->at(2, 1)[0], 200) << "the top row holds the square";
    EXPECT_EQ(shown.at(2, 1)[0], 0) << "on screen the strip above the layer stays black";
    // At scale 0.9 the layer ends at 864, leaving 96 black rows above it; row 97 is just inside
    // the square, which is squeezed to about 29 rows.
    EXPECT_GT(shown.at(2, 97)[0], 200);
    // Without the option the capture is the screen's frame.
    Outcome plain;
    ScreenCapture::of(*engine_).capture("plain.png", recordInto(plain));
    pump(&renderer, plain);
    // Also shows that the full-size option applied to the earlier request only.
    EXPECT_EQ(decodePng(*readWholeFile(plain.path))->pixels, shown.pixels);
}

TEST_F(Capture, APictureThatCannotBeWrittenIsKeptAndTheOlderFileStays) {
    Sprite* s = Sprite::create(engine(), "white.png");
    s->setPosition(320, 480);
    scene()->addChild(s);
    PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    SceneRenderer renderer(canvas);
    renderer.attach(*engine_);
    ScreenCapture& capture = ScreenCapture::of(*engine_);
    EXPECT_EQ(capture.lastOutcome("photo.png"), nullptr);

    Outcome first;
    capture.capture("photo.png", recordInto(first));
    pump(&renderer, first);
    ASSERT_TRUE(first.ok);
    const auto older = readWholeFile(first.path);
    ASSERT_NE(capture.lastOutcome("photo.png"), nullptr);
    EXPECT_TRUE(capture.lastOutcome("photo.png")->written);
    EXPECT_EQ(capture.lastOutcome("photo.png")->picture, nullptr) << "a written picture is not held";

    // Stands in for a full disk: the writer reports an error and touches no file.
    capture.setFileWriter([](const Image&, const std::string&, std::string* error) {
        *error = "No space left on device";
        return false;
    });
    // Changes the scene so that the failed picture differs from the first one; otherwise an
    // overwritten file would look the same as an untouched one.
    s->setVisible(false);
    Outcome full;
    capture.capture("photo.png", recordInto(full));
    pump(&renderer, full);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(readWholeFile(full.path), older);
    const ScreenCapture::Outcome* kept = capture.lastOutcome(full.path);  // by name or by path
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->written);
    ASSERT_NE(kept->picture, nullptr);
    // Nothing is drawn after the completion, so the framebuffer still shows the scene without the
    // sprite, as the kept picture must.
    EXPECT_EQ(kept->picture->pixels, canvas.framebuffer()->pixels);

    // A null writer brings back normal writing, and the next success replaces the failed outcome
    // and drops its held picture.
    capture.setFileWriter(nullptr);  // space again
    Outcome again;
    capture.capture("photo.png", recordInto(again));
    pump(&renderer, again);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(capture.lastOutcome("photo.png")->written);
    EXPECT_EQ(capture.lastOutcome("photo.png")->picture, nullptr);
}

}  // namespace
}  // namespace engine::testing
