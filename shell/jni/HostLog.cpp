// The library's log lines for the Java host: once the host installs a log sink on GameSurface,
// every line goes to GameSurface.logLine(String), and from there to the host's sink, instead of
// standard error, which a phone's process does not show. Lines come from whichever thread logs
// (the game's, the host's audio thread, a thread of the library's own): a thread the JVM does
// not know is attached for the length of the call and detached again.

#include <jni.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/platform/jni/Utf16.h"

namespace {

constexpr const char* kLogLine = "logLine";
constexpr const char* kLogLineSignature = "(Ljava/lang/String;)V";

// Set once, before the sink is registered, and kept for the life of the process.
JavaVM* gVm = nullptr;
jclass gSurfaceClass = nullptr;  // global reference
jmethodID gLogLine = nullptr;
std::once_flag gInstalled;
std::atomic<bool> gToHost = false;

// Nothing here may log: a line logged inside a sink goes to stderr only, which is what the
// host asked not to depend on. A failure of the host's sink is cleared and the line is lost.
void forwardToHost(std::string_view line) {
    if (!gToHost.load()) return;
    JNIEnv* env = nullptr;
    bool attached = false;
    if (gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_EDETACHED) {
        JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("sparkle-log"), nullptr};
        if (gVm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) != JNI_OK) return;
        attached = true;
    }
    if (!env) return;
    // A native may log while a Java call it made has left an exception pending: that exception
    // is set aside for the host's call and raised again afterwards.
    jthrowable pending = env->ExceptionOccurred();
    if (pending) env->ExceptionClear();
    const std::u16string units = engine::utf8ToUtf16(line);
    jstring text = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (text) {
        env->CallStaticVoidMethod(gSurfaceClass, gLogLine, text);
        env->DeleteLocalRef(text);
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (pending) {
        env->Throw(pending);
        env->DeleteLocalRef(pending);
    }
    if (attached) gVm->DetachCurrentThread();
}

}  // namespace

extern "C" {

// on: the lines go to the host's sink and not to standard error; off: back to standard error.
JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_GameSurface_logToHost(JNIEnv* env, jclass surfaceClass,
                                                                                    jboolean on) {
    std::call_once(gInstalled, [&] {
        jmethodID logLine = env->GetStaticMethodID(surfaceClass, kLogLine, kLogLineSignature);
        if (!logLine) {
            env->ExceptionClear();
            engine::log("jni: GameSurface has no logLine(String); the log stays on standard error");
            return;
        }
        if (env->GetJavaVM(&gVm) != JNI_OK) return;
        gSurfaceClass = static_cast<jclass>(env->NewGlobalRef(surfaceClass));
        gLogLine = logLine;
        engine::addLogSink(forwardToHost);
    });
    if (!gLogLine) return;
    gToHost.store(on == JNI_TRUE);
    engine::setLogToStderr(on != JNI_TRUE);
}

}  // extern "C"
