#pragma once
// The HTTP client on libcurl: requests run on the client's own worker thread and their
// completions are posted to the main thread's task queue.

#include <memory>

#include "engine/net/HttpClient.h"
#include "engine/net/NetConfig.h"

namespace engine {

class TaskQueue;

// A client whose completions are posted to `mainThread`, which must outlive the client.
// get(), setConnectTimeout() and shutdown() are called on the main thread.
std::unique_ptr<HttpClient> makeCurlHttpClient(TaskQueue& mainThread, NetConfig config = {});

}  // namespace engine
