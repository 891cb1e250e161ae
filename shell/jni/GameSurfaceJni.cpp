// The natives of net.rezuduvevovezore.SparkleAtelier.GameSurface: the host activity's calls
// into the one game of the process (JniLibrary.h), and the two host calls back out of it,
// GameSurface.openUrl(String) and GameSurface.exitGame(int). docs/host.md is the contract.
//
// One thread at a time drives the game (DrivingThread.h): the one that created it, then the
// next one to call once that thread has handed the game over (detach) or ended, as a phone's
// activity brings a new GL thread when it is made again. A call from another thread while the
// driver lives is refused with a log line rather than racing the game. Callbacks into Java
// happen only inside these calls, on the driving thread, with the caller's JNI environment.
// destroy may come from any thread while no call of the driver's runs. renderAudio is the
// host's audio thread's: it reaches only the mixer, which it holds for the length of the call.

#include <jni.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/media/mixer/Mixer.h"
#include "engine/platform/jni/JniText.h"
#include "shell/jni/DrivingThread.h"
#include "shell/jni/JniLibrary.h"

namespace {

using sparkle::jni::DrivingThread;
using sparkle::jni::HostGame;

constexpr const char* kOpenUrl = "openUrl";
constexpr const char* kOpenUrlSignature = "(Ljava/lang/String;)V";
constexpr const char* kExitGame = "exitGame";
constexpr const char* kExitGameSignature = "(I)V";

jclass gSurfaceClass = nullptr;  // global reference, held while a game runs
// The running game's mixer, for the host's audio thread.
std::mutex gMixerLock;
std::shared_ptr<engine::Mixer> gMixer;
jmethodID gOpenUrl = nullptr;
jmethodID gExitGame = nullptr;

DrivingThread gDriver;
// The driving thread's java.lang.Thread (a global reference), asked whether it has ended when
// another thread calls. Written only by the driver inside its own call, or while the game is
// made or ended; read only under gDriver's lock while no call runs.
jobject gDriverThread = nullptr;
jclass gThreadClass = nullptr;
jmethodID gCurrentThread = nullptr;
jmethodID gIsAlive = nullptr;

// The environment of the native call running on this thread, for the callbacks.
thread_local JNIEnv* tEnv = nullptr;
// How many of these natives are running on this thread: more than one when the host calls in
// again from inside openUrl or exitGame.
thread_local int tDepth = 0;

void endGame(JNIEnv* env);
bool startGameFromJava(JNIEnv* env, jclass surfaceClass, jstring assetRoot, jstring writableDir, jint width,
                       jint height, jint outputRate, jobjectArray settings, jstring tracePath);

// Remembers the calling thread's Thread object as the driver's.
void recordDriverThread(JNIEnv* env) {
    if (gDriverThread) env->DeleteGlobalRef(gDriverThread);
    gDriverThread = nullptr;
    if (!gThreadClass || !gCurrentThread) return;
    jobject current = env->CallStaticObjectMethod(gThreadClass, gCurrentThread);
    if (engine::clearJavaException(env, "Thread.currentThread") || !current) return;
    gDriverThread = env->NewGlobalRef(current);
    env->DeleteLocalRef(current);
}

// Whether the driving thread has ended, as the JVM sees it (Thread.isAlive). A driver whose
// thread could not be recorded counts as living: the game is never taken from a thread that
// may still run it.
bool driverThreadEnded(JNIEnv* env) {
    if (!gDriverThread || !gIsAlive) return false;
    const jboolean alive = env->CallBooleanMethod(gDriverThread, gIsAlive);
    if (engine::clearJavaException(env, "Thread.isAlive")) return false;
    return alive == JNI_FALSE;
}

// One native call: makes the caller's environment the callbacks' one, and claims the game for
// the calling thread (taking it over when its driver handed it over or ended). When a destroy
// came from inside a callback, the game ends as the outermost call returns.
class CallScope {
public:
    CallScope(JNIEnv* env, const char* call) : env_(env), previous_(tEnv) {
        tEnv = env;
        ++tDepth;
        claim(call);
    }
    ~CallScope() {
        tEnv = previous_;
        --tDepth;
        if (entered_ && gDriver.leave()) endGame(env_);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // The running game, when this thread may drive it; otherwise nullptr (logged).
    HostGame* game() const { return game_; }
    // Whether this call came from inside another (a callback calling back in).
    bool nested() const { return tDepth > 1; }

private:
    void claim(const char* call) {
        const DrivingThread::Entry entry =
            gDriver.enter(std::this_thread::get_id(), [env = env_] { return driverThreadEnded(env); });
        if (entry == DrivingThread::Entry::Refused) {
            if (sparkle::jni::runningGame())
                engine::log("jni: %s from another thread while the game's thread drives it; refused", call);
            else
                engine::log("jni: %s without a running game; ignored", call);
            return;
        }
        entered_ = true;
        game_ = sparkle::jni::runningGame();
        if (!game_) {
            engine::log("jni: %s without a running game; ignored", call);
            return;
        }
        if (entry == DrivingThread::Entry::TookOver) {
            recordDriverThread(env_);
            engine::log("jni: %s: this thread drives the game from now on", call);
        }
    }

    JNIEnv* env_;
    JNIEnv* previous_;
    bool entered_ = false;
    HostGame* game_ = nullptr;
};

// A Java string as UTF-8; empty for null.
std::string utf8(JNIEnv* env, jstring s) { return engine::javaToUtf8(env, s).value_or(std::string()); }

void openUrlInHost(const std::string& url) {
    JNIEnv* env = tEnv;
    if (!env || !gSurfaceClass || !gOpenUrl) {
        engine::log("jni: no host to open %s", url.c_str());
        return;
    }
    jstring text = engine::utf8ToJava(env, url);
    if (!text) return;
    env->CallStaticVoidMethod(gSurfaceClass, gOpenUrl, text);
    engine::clearJavaException(env, kOpenUrl);
    env->DeleteLocalRef(text);
}

void exitGameInHost(int status) {
    JNIEnv* env = tEnv;
    if (!env || !gSurfaceClass || !gExitGame) {
        engine::log("jni: no host to leave the game (status %d)", status);
        return;
    }
    env->CallStaticVoidMethod(gSurfaceClass, gExitGame, static_cast<jint>(status));
    engine::clearJavaException(env, kExitGame);
}

void forgetHostClasses(JNIEnv* env) {
    {
        // The host's audio thread gets -1 from now on; a render in progress keeps its mixer.
        std::lock_guard<std::mutex> lock(gMixerLock);
        gMixer.reset();
    }
    for (jobject* ref : {reinterpret_cast<jobject*>(&gSurfaceClass), &gDriverThread,
                         reinterpret_cast<jobject*>(&gThreadClass)}) {
        if (*ref) env->DeleteGlobalRef(*ref);
        *ref = nullptr;
    }
    gOpenUrl = nullptr;
    gExitGame = nullptr;
    gCurrentThread = nullptr;
    gIsAlive = nullptr;
}

// Ends the game; gDriver has granted this thread the end (no call runs meanwhile).
void endGame(JNIEnv* env) {
    sparkle::jni::stopGame();
    forgetHostClasses(env);
    gDriver.ended();
}

// 1 when a new picture was written, 0 when not, -1 for an error (logged).
jint frameResult(bool drawn, const std::string& error) {
    if (!drawn) {
        engine::log("jni: frame not drawn: %s", error.c_str());
        return -1;
    }
    return 1;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_create(
    JNIEnv* env, jclass surfaceClass, jstring assetRoot, jstring writableDir, jint width, jint height,
    jint outputRate, jobjectArray settings, jstring tracePath) {
    if (tDepth > 0 || !gDriver.beginExclusive()) {
        engine::log("jni: create while another call runs; refused");
        return JNI_FALSE;
    }
    if (sparkle::jni::runningGame()) {
        gDriver.cancelExclusive();
        engine::log("jni: create while a game runs; ignored");
        return JNI_FALSE;
    }
    // The game's calls back run inside this call too (the first scene may open nothing yet,
    // but the environment must be there if it does).
    JNIEnv* previous = tEnv;
    tEnv = env;
    const bool started = startGameFromJava(env, surfaceClass, assetRoot, writableDir, width, height, outputRate, settings, tracePath);
    tEnv = previous;
    if (!started) {
        forgetHostClasses(env);
        gDriver.cancelExclusive();
        return JNI_FALSE;
    }
    gDriver.started(std::this_thread::get_id());
    return JNI_TRUE;
}

}  // extern "C"

namespace {

bool startGameFromJava(JNIEnv* env, jclass surfaceClass, jstring assetRoot, jstring writableDir, jint width,
                       jint height, jint outputRate, jobjectArray settings, jstring tracePath) {
    sparkle::jni::HostGameConfig config;
    config.assetRoot = utf8(env, assetRoot);
    config.writableDir = utf8(env, writableDir);
    config.width = width;
    config.height = height;
    config.sampleRate = outputRate;
    config.tracePath = utf8(env, tracePath);
    const jsize n = settings ? env->GetArrayLength(settings) : 0;
    if (n % 2 != 0) {
        engine::log("jni: create: settings come as name, value pairs (%d strings given)", static_cast<int>(n));
        return false;
    }
    for (jsize i = 0; i < n; i += 2) {
        auto name = static_cast<jstring>(env->GetObjectArrayElement(settings, i));
        auto value = static_cast<jstring>(env->GetObjectArrayElement(settings, i + 1));
        config.settings.emplace_back(utf8(env, name), utf8(env, value));
        if (name) env->DeleteLocalRef(name);
        if (value) env->DeleteLocalRef(value);
    }

    // The host's two calls back are found now, on the class that declares these natives.
    gSurfaceClass = static_cast<jclass>(env->NewGlobalRef(surfaceClass));
    gOpenUrl = env->GetStaticMethodID(surfaceClass, kOpenUrl, kOpenUrlSignature);
    if (!gOpenUrl) engine::clearJavaException(env, "finding openUrl");
    gExitGame = env->GetStaticMethodID(surfaceClass, kExitGame, kExitGameSignature);
    if (!gExitGame) engine::clearJavaException(env, "finding exitGame");
    config.openUrl = openUrlInHost;
    config.exitGame = exitGameInHost;

    // The driver's Thread object, asked whether it has ended when another thread calls.
    if (jclass threadClass = env->FindClass("java/lang/Thread")) {
        gThreadClass = static_cast<jclass>(env->NewGlobalRef(threadClass));
        env->DeleteLocalRef(threadClass);
        gCurrentThread = env->GetStaticMethodID(gThreadClass, "currentThread", "()Ljava/lang/Thread;");
        gIsAlive = gCurrentThread ? env->GetMethodID(gThreadClass, "isAlive", "()Z") : nullptr;
    }
    if (!gIsAlive) engine::clearJavaException(env, "finding Thread.isAlive");
    recordDriverThread(env);

    std::string error;
    if (!sparkle::jni::startGame(std::move(config), &error)) return false;
    std::lock_guard<std::mutex> lock(gMixerLock);
    gMixer = sparkle::jni::runningGame()->audioMixer();
    return true;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_surfaceChanged(JNIEnv* env, jclass,
                                                                                            jint width, jint height) {
    CallScope scope(env, "surfaceChanged");
    HostGame* game = scope.game();
    if (!game) return JNI_FALSE;
    if (!game->resize(width, height)) {
        engine::log("jni: surfaceChanged: %dx%d is not a surface size; kept %dx%d", static_cast<int>(width),
                    static_cast<int>(height), game->width(), game->height());
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_frame(JNIEnv* env, jclass,
                                                                               jdouble elapsed, jobject pixels,
                                                                               jint stride) {
    CallScope scope(env, "frame");
    HostGame* game = scope.game();
    if (!game) return -1;
    if (scope.nested()) {
        engine::log("jni: frame from inside a callback; refused");
        return -1;
    }
    game->advance(elapsed);
    if (!pixels || !game->pictureChanged()) return 0;
    void* address = env->GetDirectBufferAddress(pixels);
    const jlong capacity = env->GetDirectBufferCapacity(pixels);
    if (!address || capacity < 0) {
        engine::log("jni: frame: the pixels must be a direct buffer");
        return -1;
    }
    if (stride <= 0) return frameResult(false, "the stride must be positive");
    std::string error;
    return frameResult(game->drawInto(static_cast<uint8_t*>(address), static_cast<size_t>(capacity),
                                      static_cast<size_t>(stride), &error),
                       error);
}

JNIEXPORT jint JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_frameGl(JNIEnv* env, jclass,
                                                                                 jdouble elapsed) {
    CallScope scope(env, "frameGl");
    HostGame* game = scope.game();
    if (!game) return -1;
    if (scope.nested()) {
        engine::log("jni: frameGl from inside a callback; refused");
        return -1;
    }
    game->advance(elapsed);
    if (!game->pictureChanged()) return 0;
    std::string error;
    return frameResult(game->drawOnGl(&error), error);
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_glContextLost(JNIEnv* env, jclass) {
    CallScope scope(env, "glContextLost");
    if (HostGame* game = scope.game()) game->glContextLost();
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_touch(JNIEnv* env, jclass, jint action,
                                                                               jint pointerId, jfloat x, jfloat y) {
    CallScope scope(env, "touch");
    HostGame* game = scope.game();
    if (!game) return;
    if (action < 0 || action > 3) {
        engine::log("jni: touch: %d is not a touch action; ignored", static_cast<int>(action));
        return;
    }
    game->touch(static_cast<sparkle::jni::TouchAction>(action), pointerId, x, y);
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_backKey(JNIEnv* env, jclass) {
    CallScope scope(env, "backKey");
    if (HostGame* game = scope.game()) game->backKey();
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_pause(JNIEnv* env, jclass) {
    CallScope scope(env, "pause");
    if (HostGame* game = scope.game()) game->pause();
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_resume(JNIEnv* env, jclass) {
    CallScope scope(env, "resume");
    if (HostGame* game = scope.game()) game->resume();
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_trimMemory(JNIEnv* env, jclass,
                                                                                    jint level) {
    CallScope scope(env, "trimMemory");
    if (HostGame* game = scope.game()) game->trimMemory(level);
}

JNIEXPORT jlong JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_frameCount(JNIEnv* env, jclass) {
    CallScope scope(env, "frameCount");
    HostGame* game = scope.game();
    return game ? static_cast<jlong>(game->frameCount()) : -1;
}

// Any thread: the host's audio thread pulls the mix here.
JNIEXPORT jint JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_renderAudio(JNIEnv* env, jclass,
                                                                                     jobject pcm, jint frames) {
    if (frames < 0 || !pcm) return -1;
    void* address = env->GetDirectBufferAddress(pcm);
    const jlong capacity = env->GetDirectBufferCapacity(pcm);
    constexpr jlong kFrameBytes = engine::Mixer::kChannels * sizeof(int16_t);
    if (!address || capacity < 0 || reinterpret_cast<uintptr_t>(address) % alignof(int16_t) != 0 ||
        capacity / kFrameBytes < frames) {
        engine::log("jni: renderAudio: the PCM must be a direct buffer of at least %d frames", static_cast<int>(frames));
        return -1;
    }
    std::shared_ptr<engine::Mixer> mixer;
    {
        std::lock_guard<std::mutex> lock(gMixerLock);
        mixer = gMixer;
    }
    if (!mixer) return -1;
    return static_cast<jint>(mixer->render(static_cast<int16_t*>(address), static_cast<size_t>(frames)));
}

// Any thread, while no call of the driving thread's runs.
JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_destroy(JNIEnv* env, jclass) {
    if (!sparkle::jni::runningGame()) {
        engine::log("jni: destroy without a running game; ignored");
        return;
    }
    switch (gDriver.destroy(std::this_thread::get_id())) {
        case DrivingThread::Ending::Now:
            endGame(env);
            break;
        case DrivingThread::Ending::AfterCall:
            break;  // the game is still inside the call that made the callback
        case DrivingThread::Ending::Refused:
            engine::log("jni: destroy while the game's thread is inside a call; refused");
            break;
    }
}

// The driving thread hands the game over (its surface is going away, the thread with it): the
// next thread to call drives it.
JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_detach(JNIEnv*, jclass) {
    if (!gDriver.detach(std::this_thread::get_id()))
        engine::log("jni: detach from a thread that does not drive the game; ignored");
}

}  // extern "C"
