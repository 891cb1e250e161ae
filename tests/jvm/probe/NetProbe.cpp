// Natives of the JVM test's network probe (sparkle.jvmtest.NetProbe): one request or one
// download through the engine's client of either kind, the Java host's (HostHttp, installed)
// or libcurl's, with the same settings, pumped like frames until it completes. What came back
// is summed up in one line, so the Java side can hold the two clients to each other.

#include <jni.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/TaskQueue.h"
#include "engine/net/curl/CurlDownloader.h"
#include "engine/net/curl/CurlHttpClient.h"
#include "engine/net/host/HostNet.h"
#include "engine/platform/jni/JniText.h"
#include "engine/runtime/Engine.h"
#include "shell/jni/HostHttpJni.h"
#include "shell/jni/JniLibrary.h"

namespace {

std::string text(JNIEnv* env, jstring s) { return engine::javaToUtf8(env, s).value_or(std::string()); }

engine::NetConfig config(jlong limit, jint stallSeconds) {
    engine::NetConfig c;
    c.connectTimeout = 2;
    c.bodyLimit = static_cast<std::size_t>(limit);
    c.stallFloor = 1;
    c.stallSeconds = stallSeconds;
    return c;
}

// Runs the queue until `done` or 30 s pass (a hang fails the Java check on the summary).
template <typename Done>
void pump(engine::TaskQueue& queue, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// FNV-1a of the body, enough to tell two bodies apart.
std::string digest(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return std::to_string(h);
}

}  // namespace

extern "C" {

// "status=N bytes=N digest=N error=..." (error empty on success).
JNIEXPORT jstring JNICALL Java_sparkle_jvmtest_NetProbe_fetch(JNIEnv* env, jclass, jboolean viaHost, jstring url,
                                                            jlong limit, jint stallSeconds) {
    engine::TaskQueue queue;
    std::unique_ptr<engine::HttpClient> client;
    if (viaHost) {
        std::shared_ptr<engine::HostHttp> host = sparkle::jni::installedHostHttp();
        if (!host) return engine::utf8ToJava(env, "error=HostHttp is not installed");
        client = engine::makeHostHttpClient(queue, host, config(limit, stallSeconds));
    } else {
        client = engine::makeCurlHttpClient(queue, config(limit, stallSeconds));
    }
    std::optional<engine::HttpResponse> got;
    client->get(text(env, url), "probe", [&](const engine::HttpResponse& r) { got = r; });
    pump(queue, [&] { return got.has_value(); });
    client.reset();
    if (!got) return engine::utf8ToJava(env, "error=no completion within 30 s");
    const std::string summary = "status=" + std::to_string(got->status) + " bytes=" + std::to_string(got->body.size()) +
                                " digest=" + digest(got->body) + " error=" + got->error;
    return engine::utf8ToJava(env, summary);
}

// "" when the file is in place, else the downloader's error.
JNIEXPORT jstring JNICALL Java_sparkle_jvmtest_NetProbe_download(JNIEnv* env, jclass, jboolean viaHost, jstring url,
                                                               jstring destination, jlong limit, jint stallSeconds) {
    engine::TaskQueue queue;
    std::unique_ptr<engine::Downloader> downloader;
    if (viaHost) {
        std::shared_ptr<engine::HostHttp> host = sparkle::jni::installedHostHttp();
        if (!host) return engine::utf8ToJava(env, "HostHttp is not installed");
        downloader = engine::makeHostDownloader(queue, host, config(limit, stallSeconds));
    } else {
        downloader = engine::makeCurlDownloader(queue, config(limit, stallSeconds));
    }
    std::optional<std::string> result;
    engine::DownloadCallbacks callbacks;
    callbacks.onSuccess = [&](const engine::DownloadUnit&, const std::string&) { result = ""; };
    callbacks.onError = [&](const engine::DownloadUnit&, const std::string&, const std::string& e) {
        result = e.empty() ? "failed" : e;
    };
    downloader->download({{text(env, url), text(env, destination), "probe", 0}}, "probe", callbacks);
    pump(queue, [&] { return result.has_value(); });
    downloader.reset();
    return engine::utf8ToJava(env, result.value_or("no report within 30 s"));
}

// Starts a download through the host and shuts the downloader down while the request runs
// (the server holds it): "" when no report runs and the temporary file is gone.
JNIEXPORT jstring JNICALL Java_sparkle_jvmtest_NetProbe_abandonDownload(JNIEnv* env, jclass, jstring url,
                                                                      jstring destination) {
    engine::TaskQueue queue;
    std::shared_ptr<engine::HostHttp> host = sparkle::jni::installedHostHttp();
    if (!host) return engine::utf8ToJava(env, "HostHttp is not installed");
    auto downloader = engine::makeHostDownloader(queue, host, config(0, 30));
    bool reported = false;
    engine::DownloadCallbacks callbacks;
    callbacks.onSuccess = [&](const engine::DownloadUnit&, const std::string&) { reported = true; };
    callbacks.onError = [&](const engine::DownloadUnit&, const std::string&, const std::string&) { reported = true; };
    const std::string target = text(env, destination);
    downloader->download({{text(env, url), target, "probe", 0}}, "probe", callbacks);
    if (downloader->pendingRequests() != 1) return engine::utf8ToJava(env, "the download did not start");
    downloader->shutdown();
    queue.runPending();
    downloader.reset();
    queue.runPending();
    if (reported) return engine::utf8ToJava(env, "a report ran after shutdown");
    return engine::utf8ToJava(env, "");
}

}  // extern "C"

extern "C" JNIEXPORT jboolean JNICALL Java_sparkle_jvmtest_NetProbe_gameNetworkPending(JNIEnv*, jclass) {
    engine::Engine* e = sparkle::jni::gameEngine();
    return e && e->networkPending() ? JNI_TRUE : JNI_FALSE;
}
