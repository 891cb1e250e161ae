#pragma once
// Screen capture into PNG files of the writable directory. A capture asked for during a
// frame takes the picture the renderer draws next (so nodes hidden just before the request
// are not in it; when nothing draws by the start of the next frame, the capture draws that
// frame itself), writes it in the background, and reports on the main thread at the first
// frame after the file is complete: the success flag and the file's full path. A failed
// write leaves no file behind. Every outcome is traced as a "capture" event.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Canvas;
class CaptureWriter;
class Engine;
struct Image;

class ScreenCapture {
public:
    using Completion = std::function<void(bool succeeded, const std::string& path)>;

    explicit ScreenCapture(Engine& engine);
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // The engine's capture service.
    static ScreenCapture& of(Engine& engine);

    // Captures the next drawn frame into `file` (a name inside the writable directory).
    // Without a renderer attached the capture fails at the next frame.
    void capture(std::string_view file, Completion done);
    // Captures a canvas's framebuffer as it is now.
    void captureCanvas(const Canvas& canvas, std::string_view file, Completion done);
    // Called by the renderer after each frame: serves the pending captures from it.
    void frameDrawn(const Canvas& canvas);
    // Requests waiting for the next drawn frame.
    size_t pending() const { return waiting_.size(); }
    // Blocks until the files asked for so far are written (their completions still wait
    // for the next frame).
    void waitIdle();

private:
    struct Request {
        std::string file;
        Completion done;
    };
    void save(const Image* frame, const Request& request);
    void finish(bool ok, const std::string& file, const std::string& path, const Completion& done);

    Engine& engine_;
    std::unique_ptr<CaptureWriter> writer_;
    std::vector<Request> waiting_;
    std::shared_ptr<bool> alive_;
};

}  // namespace engine
