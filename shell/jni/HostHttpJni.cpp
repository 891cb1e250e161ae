// The natives of net.rezuduvevovezore.SparkleAtelier.HostHttp and the engine's HostHttp over
// it. start and cancel call into Java on the game's thread (a thread the JVM knows, since it
// is inside a native call); the Java side replies through complete() from its own threads.
// Replies wait in a table by request id, so one that comes for a request nobody waits for
// (cancelled, or the game is gone) is dropped here.

#include "shell/jni/HostHttpJni.h"

#include <jni.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/net/host/HostNet.h"
#include "engine/platform/jni/JniText.h"

namespace sparkle::jni {
namespace {

// In order: request id, URL, headers, connect timeout in milliseconds, stall floor, stall seconds,
// body limit, redirect limit, file. The variadic call in callStart() is not checked against this,
// so its arguments and casts must change together with it.
constexpr const char* kStartSignature = "(JLjava/lang/String;[Ljava/lang/String;IJIJILjava/lang/String;)V";

// Not recursive, so it is released before Java's start or cancel and before a Reply is called: any
// of these could lead back into complete() or start() on the same thread and lock it again.
std::mutex gLock;
// A JNIEnv belongs to one thread, so the VM is kept instead and asked for the current thread's env
// at each call.
JavaVM* gVm = nullptr;
jclass gClass = nullptr;  // global reference, kept once installed
jmethodID gStart = nullptr;
jmethodID gCancel = nullptr;
// Separate from gClass so that switching off stops new HostHttp objects from being handed out
// while existing ones can still reach Java.
bool gInstalled = false;
// Whoever removes an entry owns its reply: complete(), cancel() or a failed start(). That is what
// keeps a request from being answered twice.
std::map<std::uint64_t, engine::HostHttp::Reply> gReplies;

// Fails a request from another thread, as the engine expects of every reply.
void failLater(engine::HostHttp::Reply reply, std::string error) {
    // The thread is detached and owns both the callback and the text, so it depends on nothing in
    // the caller's frame.
    std::thread([reply = std::move(reply), error = std::move(error)] {
        engine::HostReply r;
        r.error = error;
        reply(std::move(r));
    }).detach();
}

// Gives nullptr before the first install and on a thread the VM does not know; it does not attach
// such a thread.
JNIEnv* currentEnv() {
    JNIEnv* env = nullptr;
    if (!gVm || gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return env;
}

class JavaHostHttp final : public engine::HostHttp {
public:
    void start(const engine::HostRequest& request, Reply reply) override {
        JNIEnv* env = currentEnv();
        jclass cls = nullptr;
        jmethodID start = nullptr;
        {
            std::lock_guard lock(gLock);
            cls = gClass;
            start = gStart;
            // Stored before Java is called, since the answer may arrive on another thread before
            // start returns. It is a copy because the failure branch below still needs `reply`.
            if (env && cls && start) gReplies[request.id] = reply;
        }
        if (!env || !cls || !start) {
            failLater(std::move(reply), "the host's HTTP cannot be reached from this thread");
            return;
        }
        if (!callStart(env, cls, start, request)) {
            Reply waiting;
            {
                std::lock_guard lock(gLock);
                auto found = gReplies.find(request.id);
                // Java may have completed the request and then thrown. The entry is gone in that
                // case, and failing the request here would answer it a second time.
                if (found == gReplies.end()) return;  // the host already replied
                waiting = std::move(found->second);
                gReplies.erase(found);
            }
            failLater(std::move(waiting), "the host refused the request");
        }
    }

    // Forgets the reply before telling Java, so a late complete() finds no entry. A reply that
    // complete() has already taken out is still delivered.
    void cancel(std::uint64_t id) override {
        {
            std::lock_guard lock(gLock);
            gReplies.erase(id);
        }
        JNIEnv* env = currentEnv();
        if (!env || !gClass || !gCancel) return;
        env->CallStaticVoidMethod(gClass, gCancel, static_cast<jlong>(id));
        engine::clearJavaException(env, "HostHttp.cancel");
    }

private:
    // Converts the request to Java objects and calls the static start method. False means a
    // conversion failed or Java threw; the exception is cleared either way, so the caller can go
    // on using JNI.
    static bool callStart(JNIEnv* env, jclass cls, jmethodID start, const engine::HostRequest& r) {
        // The frame collects the local references made below, and one pop frees them on every
        // path. This matters because the game's thread may stay inside one native call for many
        // requests.
        if (env->PushLocalFrame(16) != 0) {
            engine::clearJavaException(env, "HostHttp.start");
            return false;
        }
        bool ok = false;
        jstring url = engine::utf8ToJava(env, r.url);
        jclass stringClass = env->FindClass("java/lang/String");
        // Headers travel flat, two slots each: three headers make six elements, with the third
        // one's name at 4 and its value at 5.
        jobjectArray headers =
            stringClass ? env->NewObjectArray(static_cast<jsize>(r.headers.size() * 2), stringClass, nullptr) : nullptr;
        if (url && headers) {
            ok = true;
            for (std::size_t i = 0; i < r.headers.size() && ok; ++i) {
                jstring name = engine::utf8ToJava(env, r.headers[i].first);
                jstring value = engine::utf8ToJava(env, r.headers[i].second);
                ok = name && value;
                if (ok) {
                    env->SetObjectArrayElement(headers, static_cast<jsize>(2 * i), name);
                    env->SetObjectArrayElement(headers, static_cast<jsize>(2 * i + 1), value);
                }
                // Freed on each round so that a long header list does not outgrow the 16
                // references reserved above.
                if (name) env->DeleteLocalRef(name);
                if (value) env->DeleteLocalRef(value);
            }
        }
        // Stays null when the request names no file, so Java sees null and not an empty string.
        jstring file = nullptr;
        if (ok && !r.file.empty()) {
            file = engine::utf8ToJava(env, r.file);
            ok = file != nullptr;
        }
        if (ok) {
            // Rounded to the nearest millisecond: 0.0015 s becomes 2. Zero or a negative timeout
            // is passed as 0.
            const auto connectMillis = static_cast<jint>(r.connectTimeout > 0 ? r.connectTimeout * 1000.0 + 0.5 : 0);
            env->CallStaticVoidMethod(cls, start, static_cast<jlong>(r.id), url, headers, connectMillis,
                                      static_cast<jlong>(r.stallFloor), static_cast<jint>(r.stallSeconds),
                                      static_cast<jlong>(r.bodyLimit), static_cast<jint>(r.maxRedirects), file);
            ok = !engine::clearJavaException(env, "HostHttp.start");
        } else {
            engine::clearJavaException(env, "HostHttp.start");
        }
        env->PopLocalFrame(nullptr);
        return ok;
    }
};

}  // namespace

// Nullptr while the Java side is not installed. The objects hold no state of their own, so all of
// them share the one reply table.
std::shared_ptr<engine::HostHttp> installedHostHttp() {
    std::lock_guard lock(gLock);
    if (!gInstalled) return nullptr;
    return std::make_shared<JavaHostHttp>();
}

}  // namespace sparkle::jni

extern "C" {

// Looks the class and its methods up on the first successful switch-on and reuses them later. A
// failed lookup changes neither gClass nor gInstalled, so another install can try again.
JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_HostHttp_nativeInstall(JNIEnv* env, jclass cls,
                                                                                     jboolean on) {
    using namespace sparkle::jni;
    std::lock_guard lock(gLock);
    if (on && !gClass) {
        env->GetJavaVM(&gVm);
        jmethodID start = env->GetStaticMethodID(cls, "start", kStartSignature);
        // A failed lookup leaves a Java exception pending, which must be cleared before the next
        // lookup.
        if (!start) engine::clearJavaException(env, "finding HostHttp.start");
        jmethodID cancel = env->GetStaticMethodID(cls, "cancel", "(J)V");
        if (!cancel) engine::clearJavaException(env, "finding HostHttp.cancel");
        if (!start || !cancel) {
            engine::log("jni: HostHttp lacks start or cancel; the game keeps its own HTTP");
            return;
        }
        // `cls` is a local reference that ends with this call. The global one also keeps the class
        // loaded, which the stored method ids depend on.
        gClass = static_cast<jclass>(env->NewGlobalRef(cls));
        gStart = start;
        gCancel = cancel;
    }
    gInstalled = on && gClass;
}

// Takes the reply out under the lock, builds the answer without it, and runs the callback on the
// Java thread that called.
JNIEXPORT void JNICALL Java_net_rezuduvevovezore_SparkleAtelier_HostHttp_complete(JNIEnv* env, jclass, jlong id,
                                                                                jint status, jbyteArray body,
                                                                                jlong written, jstring error,
                                                                                jboolean limitHit) {
    using namespace sparkle::jni;
    engine::HostHttp::Reply reply;
    {
        std::lock_guard lock(gLock);
        auto found = gReplies.find(static_cast<std::uint64_t>(id));
        if (found == gReplies.end()) return;
        reply = std::move(found->second);
        gReplies.erase(found);
    }
    engine::HostReply r;
    r.status = status;
    // A negative count becomes 0 rather than a huge unsigned number.
    r.written = written > 0 ? static_cast<std::uint64_t>(written) : 0;
    r.limitHit = limitHit == JNI_TRUE;
    r.error = engine::javaToUtf8(env, error).value_or(std::string());
    if (body) {
        const jsize size = env->GetArrayLength(body);
        r.body.resize(static_cast<std::size_t>(size));
        // Copies the bytes out, so the answer does not depend on the Java array after this call. A
        // null or zero-length array leaves the body empty.
        if (size > 0) env->GetByteArrayRegion(body, 0, size, reinterpret_cast<jbyte*>(r.body.data()));
    }
    reply(std::move(r));
}

}  // extern "C"
