#pragma once
// Screen capture into PNG files of the writable directory. A capture asked for during a
// frame takes the picture the renderer draws next (so nodes hidden just before the request
// are not in it; when nothing draws by the start of the next frame, the capture draws that
// frame itself), writes it in the background, and reports on the main thread at the first
// frame after the file is complete: the success flag and the file's full path. A failed
// write leaves no file behind (an older file of that name stays as it was), and the picture
// that could not be written is kept in memory for whoever shows it next. Every outcome is
// traced as a "capture" event.
//
// A pending report holds nothing alive: a completion that should not outlive its caller
// checks a weak handle, and the requests still pending when the engine ends are dropped
// with it, unreported.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

class Canvas;
class CaptureWriter;
class Engine;
class Node;
class SceneRenderer;
class Stage;
struct Image;

class ScreenCapture {
public:
    using Completion = std::function<void(bool succeeded, const std::string& path)>;
    // Puts one frame into one file (full path): true on success, else false with the reason.
    // Runs on the writer's thread.
    using FileWriter = std::function<bool(const Image& frame, const std::string& path, std::string* error)>;

    struct Options {
        // Drawn at scale 1 in the captured picture whatever its scale on screen, so a scene's
        // layer squeezed under a banner strip is captured as the full design area.
        Node* fullSize = nullptr;
    };

    // What the last finished capture into a file left behind.
    struct Outcome {
        bool written = false;
        // When not written: the picture as drawn (none when nothing could be drawn).
        std::shared_ptr<const Image> picture;
    };

    explicit ScreenCapture(Engine& engine);
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // The engine's capture service.
    static ScreenCapture& of(Engine& engine);

    // Captures the next drawn frame into `file` (a name inside the writable directory).
    // Without a renderer attached the capture fails at the next frame.
    void capture(std::string_view file, Completion done);
    void capture(std::string_view file, Completion done, const Options& options);
    // Captures a canvas's framebuffer as it is now.
    void captureCanvas(const Canvas& canvas, std::string_view file, Completion done);
    // Called by the renderer after each frame it drew: serves the pending captures from it
    // (drawing the frame again for a capture with a node at full size, then once more as
    // the screen shows it).
    void frameDrawn(SceneRenderer& renderer, Stage& stage);
    // Requests waiting for the next drawn frame.
    size_t pending() const { return waiting_.size(); }
    // Blocks until the files asked for so far are written (their completions still wait
    // for the next frame).
    void waitIdle();

    // The last finished capture into `file` in this engine's life, or nullptr when none.
    const Outcome* lastOutcome(std::string_view file) const;

    // Replaces what writes the files (tests: a writer that fails as a full disk would).
    // Writes already asked for finish first, with the writer they were asked of.
    void setFileWriter(FileWriter write);

private:
    struct Request {
        std::string file;
        Completion done;
        WeakRef<Node> fullSize;
    };
    std::string pathOf(std::string_view file) const;
    void save(std::shared_ptr<const Image> frame, const Request& request);
    void finish(bool ok, const std::string& file, const std::string& path, const Completion& done,
                std::shared_ptr<const Image> picture);

    Engine& engine_;
    FileWriter write_;
    std::unique_ptr<CaptureWriter> writer_;
    std::vector<Request> waiting_;
    std::map<std::string, Outcome> outcomes_;  // by full path
    std::shared_ptr<bool> alive_;
};

}  // namespace engine
