// The natives of net.rezuduvevovezore.SparkleAtelier.GameSurface: the host activity's calls
// into the one game of the process (JniLibrary.h), and the two host calls back out of it,
// GameSurface.openUrl(String) and GameSurface.exitGame(int). docs/host.md is the contract.
//
// Every native must be called on the thread that created the game; a call from another
// thread is refused with a log line rather than racing the game. Callbacks into Java happen
// only inside these calls, on that thread, with the caller's JNI environment. The one
// exception is renderAudio, which the host's audio thread calls: it reaches only the mixer,
// which it holds for the length of the call, so destroy may come at any moment.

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
#include "shell/jni/JniLibrary.h"

namespace {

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
std::thread::id gGameThread;
// The environment of the native call running on the game's thread, for the callbacks.
thread_local JNIEnv* tEnv = nullptr;

// How many of these natives are running on this thread: more than one when the host calls in
// again from inside openUrl or exitGame.
thread_local int tDepth = 0;
// destroy was called from inside a callback: the game ends when the outer call returns.
bool gDestroyLater = false;

void forgetSurfaceClass(JNIEnv* env);

// Makes the caller's environment the callbacks' one for the length of a native call, and ends
// the game at the end of the outermost call when destroy came from inside a callback.
class CallScope {
public:
    explicit CallScope(JNIEnv* env) : env_(env), previous_(tEnv) {
        tEnv = env;
        ++tDepth;
    }
    ~CallScope() {
        tEnv = previous_;
        if (--tDepth == 0 && gDestroyLater) {
            gDestroyLater = false;
            sparkle::jni::stopGame();
            forgetSurfaceClass(env_);
        }
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    // Whether this call came from inside another (a callback calling back in).
    bool nested() const { return tDepth > 1; }

private:
    JNIEnv* env_;
    JNIEnv* previous_;
};

// A Java string as UTF-8; empty for null.
std::string utf8(JNIEnv* env, jstring s) { return engine::javaToUtf8(env, s).value_or(std::string()); }

// The running game, when the call comes from the game's thread; otherwise nullptr, logged.
HostGame* gameFor(const char* call) {
    HostGame* game = sparkle::jni::runningGame();
    if (!game) {
        engine::log("jni: %s without a running game; ignored", call);
        return nullptr;
    }
    if (std::this_thread::get_id() != gGameThread) {
        engine::log("jni: %s from another thread than the game's; refused", call);
        return nullptr;
    }
    return game;
}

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
        engine::log("jni: no host to end the process (status %d)", status);
        return;
    }
    env->CallStaticVoidMethod(gSurfaceClass, gExitGame, static_cast<jint>(status));
    engine::clearJavaException(env, kExitGame);
}

void forgetSurfaceClass(JNIEnv* env) {
    {
        // The host's audio thread gets -1 from now on; a render in progress keeps its mixer.
        std::lock_guard<std::mutex> lock(gMixerLock);
        gMixer.reset();
    }
    if (gSurfaceClass) env->DeleteGlobalRef(gSurfaceClass);
    gSurfaceClass = nullptr;
    gOpenUrl = nullptr;
    gExitGame = nullptr;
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
    jobjectArray settings, jstring tracePath) {
    CallScope scope(env);
    if (sparkle::jni::runningGame()) {
        engine::log("jni: create while a game runs; ignored");
        return JNI_FALSE;
    }
    sparkle::jni::HostGameConfig config;
    config.assetRoot = utf8(env, assetRoot);
    config.writableDir = utf8(env, writableDir);
    config.width = width;
    config.height = height;
    config.tracePath = utf8(env, tracePath);
    const jsize n = settings ? env->GetArrayLength(settings) : 0;
    if (n % 2 != 0) {
        engine::log("jni: create: settings come as name, value pairs (%d strings given)", static_cast<int>(n));
        return JNI_FALSE;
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

    gGameThread = std::this_thread::get_id();
    std::string error;
    if (!sparkle::jni::startGame(std::move(config), &error)) {
        forgetSurfaceClass(env);
        return JNI_FALSE;
    }
    std::lock_guard<std::mutex> lock(gMixerLock);
    gMixer = sparkle::jni::runningGame()->audioMixer();
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_surfaceChanged(JNIEnv* env, jclass,
                                                                                            jint width, jint height) {
    CallScope scope(env);
    HostGame* game = gameFor("surfaceChanged");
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
    CallScope scope(env);
    HostGame* game = gameFor("frame");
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
    CallScope scope(env);
    HostGame* game = gameFor("frameGl");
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
    CallScope scope(env);
    if (HostGame* game = gameFor("glContextLost")) game->glContextLost();
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_touch(JNIEnv* env, jclass, jint action,
                                                                               jint pointerId, jfloat x, jfloat y) {
    CallScope scope(env);
    HostGame* game = gameFor("touch");
    if (!game) return;
    if (action < 0 || action > 3) {
        engine::log("jni: touch: %d is not a touch action; ignored", static_cast<int>(action));
        return;
    }
    game->touch(static_cast<sparkle::jni::TouchAction>(action), pointerId, x, y);
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_backKey(JNIEnv* env, jclass) {
    CallScope scope(env);
    if (HostGame* game = gameFor("backKey")) game->backKey();
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_pause(JNIEnv* env, jclass) {
    CallScope scope(env);
    if (HostGame* game = gameFor("pause")) game->pause();
}

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_resume(JNIEnv* env, jclass) {
    CallScope scope(env);
    if (HostGame* game = gameFor("resume")) game->resume();
}

JNIEXPORT jlong JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_frameCount(JNIEnv* env, jclass) {
    CallScope scope(env);
    HostGame* game = gameFor("frameCount");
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

JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_destroy(JNIEnv* env, jclass) {
    CallScope scope(env);
    if (!gameFor("destroy")) return;
    if (scope.nested()) {
        gDestroyLater = true;  // the game is still inside the call that made the callback
        return;
    }
    sparkle::jni::stopGame();
    forgetSurfaceClass(env);
}

}  // extern "C"
