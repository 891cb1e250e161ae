#pragma once
// No network: the HTTP client and downloader an engine gets when its configuration names
// none. Every request is traced and fails at the next frame (HTTP status 0, downloads with
// an error); requests pending at shutdown never complete.

#include <memory>

#include "engine/net/Downloader.h"
#include "engine/net/HttpClient.h"

namespace engine {

class TaskQueue;

class OfflineHttpClient final : public HttpClient {
public:
    explicit OfflineHttpClient(TaskQueue& queue);
    ~OfflineHttpClient() override;
    void get(std::string_view url, std::string_view tag, Completion done) override;
    void setConnectTimeout(double) override {}
    void shutdown() override;

private:
    TaskQueue& queue_;
    std::shared_ptr<bool> alive_;
};

class OfflineDownloader final : public Downloader {
public:
    explicit OfflineDownloader(TaskQueue& queue);
    ~OfflineDownloader() override;
    void download(std::vector<DownloadUnit> units, std::string batchId, DownloadCallbacks cb) override;
    void setConnectTimeout(double) override {}
    void shutdown() override;

private:
    TaskQueue& queue_;
    std::shared_ptr<bool> alive_;
};

}  // namespace engine
