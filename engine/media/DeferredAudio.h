#pragma once
// An audio player whose backend is opened on a worker thread, so that probing the audio
// device (which can take a tenth of a second or more) does not hold up the first frame.
// Until the backend is there, calls that return nothing are kept and run on it in order, on
// the main thread, at the first frame after it opened; a call that needs an answer (an effect
// id, the music volume) waits for it. The opener's log lines reach the log from the main
// thread too.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/Audio.h"

namespace engine {

class TaskQueue;

class DeferredAudio final : public Audio {
public:
    using Opener = std::function<std::unique_ptr<Audio>()>;

    // Nothing is opened until start() or the first call that needs the backend.
    DeferredAudio(TaskQueue& mainThread, Opener open);
    // Waits for an opening under way.
    ~DeferredAudio() override;
    DeferredAudio(const DeferredAudio&) = delete;
    DeferredAudio& operator=(const DeferredAudio&) = delete;

    // Starts opening the backend in the background; later calls do nothing.
    void start();
    // Whether the backend is in use (opened and the kept calls run).
    bool ready() const { return backend_ != nullptr; }
    // The backend, opened here and now if it is not yet (main thread).
    Audio& backend();

    void playMusic(std::string_view file, bool loop) override;
    void stopMusic() override;
    void setMusicVolume(float volume) override;
    float musicVolume() const override;
    EffectId playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(EffectId id) override;
    void stopAllEffects() override;
    void preload(std::string_view file) override;
    size_t purgeCaches() override;

private:
    // Runs `call` on the backend, or keeps it for when the backend is there.
    void whenOpen(std::function<void(Audio&)> call);

    TaskQueue& mainThread_;
    Opener open_;
    std::thread worker_;
    std::unique_ptr<Audio> opened_;  // what the worker made, until backend() takes it
    std::vector<std::string> openerLog_;
    std::unique_ptr<Audio> backend_;
    std::vector<std::function<void(Audio&)>> kept_;
    std::shared_ptr<bool> alive_;
};

}  // namespace engine
