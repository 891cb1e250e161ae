#include "engine/net/curl/CurlDownloader.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/net/curl/CurlWorker.h"
#include "engine/core/TaskQueue.h"
#include "engine/platform/OutputFile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr auto kLeftoverAge = std::chrono::minutes(1);
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

using curlnet::ServiceState;

// One batch's identity and callbacks, shared by its units.
struct Batch {
    std::string id;
    DownloadCallbacks callbacks;
};

// Posts a unit's final report; it runs only if the downloader was not shut down meanwhile.
void postReport(TaskQueue& queue, const std::shared_ptr<ServiceState>& state, std::uint64_t generation,
                const std::shared_ptr<const Batch>& batch, DownloadUnit unit, std::string error) {
    queue.post([state, generation, batch, unit = std::move(unit), error = std::move(error)] {
        if (state->generation.load() != generation) return;
        const bool ok = error.empty();
        if (!ok) {
            engine::log("download: %s -> %s failed: %s", unit.url.c_str(), unit.destination.c_str(), error.c_str());
        }
        if (state->trace) state->trace->emit(
            TraceEvent("download_done").str("url", unit.url).str("file", unit.destination).boolean("ok", ok));
        if (ok) {
            if (batch->callbacks.onSuccess) batch->callbacks.onSuccess(unit, batch->id);
        } else if (batch->callbacks.onError) {
            batch->callbacks.onError(unit, batch->id, error);
        }
    });
}

std::string errnoText(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

// Removes temporary files of `destination` older than a minute: what a killed process left.
// Younger ones may belong to a download still running in another process, so they stay.
void removeLeftovers(const std::string& destination) {
    const fs::path target(destination);
    const std::string prefix = target.filename().string() + std::string(kPartialMarker);
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    const auto cutoff = fs::file_time_type::clock::now() - kLeftoverAge;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code statError;
        if (!it->is_regular_file(statError)) continue;
        const auto written = fs::last_write_time(it->path(), statError);
        if (statError || written > cutoff) continue;
        fs::remove(it->path(), statError);
    }
}

// Flushes a folder's entries so a rename into it survives a power cut; best effort.
void syncFolder(const std::string& file) {
    fs::path folder = fs::path(file).parent_path();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class DownloadTransfer final : public curlnet::CurlTransfer {
public:
    DownloadTransfer(TaskQueue& queue, std::shared_ptr<ServiceState> state, std::uint64_t generation,
                     NetConfig config, double connectTimeout, std::shared_ptr<const Batch> batch, DownloadUnit unit)
        : queue_(queue),
          state_(std::move(state)),
          generation_(generation),
          config_(std::move(config)),
          connectTimeout_(connectTimeout),
          batch_(std::move(batch)),
          unit_(std::move(unit)) {}

    ~DownloadTransfer() override { discardTemporary(); }

    bool begin() override {
        static std::atomic<std::uint64_t> sequence{0};
        removeLeftovers(unit_.destination);
        temporary_ = unit_.destination + std::string(kPartialMarker) + std::to_string(::getpid()) + "-" +
                     std::to_string(sequence.fetch_add(1) + 1);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            const int error = errno;
            std::string reason = errnoText("cannot create", temporary_, error);
            temporary_.clear();
            report(std::move(reason));
            return false;
        }
        CURL* handle = easy();
        curlnet::applyCommonOptions(handle, config_, connectTimeout_);
        curl_easy_setopt(handle, CURLOPT_URL, unit_.url.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        if (batch_->callbacks.onProgress) {
            curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &DownloadTransfer::onProgress);
            curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
            curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        }
        return true;
    }

    void finish(CURLcode code) override {
        std::string error;
        if (code != CURLE_OK) {
            error = writeError_.empty() ? curlnet::describeFailure(code, errorDetail(), limitHit_, config_.bodyLimit)
                                        : writeError_;
        } else {
            long status = 0;
            curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
            if (status != 200) error = "HTTP status " + std::to_string(status);
        }
        if (error.empty()) error = commit();
        if (!error.empty()) discardTemporary();
        report(std::move(error));
    }

    void abandon() override { discardTemporary(); }

private:
    // Flushes the complete temporary file and renames it over the destination.
    std::string commit() {
        if (fd_ < 0) return "no temporary file";
        if (::fsync(fd_) != 0) return errnoText("cannot flush", temporary_, errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return errnoText("cannot close", temporary_, errno);
        // Only a regular file is replaced; anything else at the destination stays.
        if (std::string why; !replaceableFile(unit_.destination, &why)) return why;
        if (::rename(temporary_.c_str(), unit_.destination.c_str()) != 0) {
            return errnoText("cannot move the download to", unit_.destination, errno);
        }
        temporary_.clear();
        syncFolder(unit_.destination);
        return {};
    }

    void discardTemporary() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
        }
    }

    void report(std::string error) { postReport(queue_, state_, generation_, batch_, unit_, std::move(error)); }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<DownloadTransfer*>(user);
        const size_t bytes = size * count;
        if (self->config_.bodyLimit > 0 && self->received_ + bytes > self->config_.bodyLimit) {
            self->limitHit_ = true;
            return CURL_WRITEFUNC_ERROR;
        }
        size_t written = 0;
        while (written < bytes) {
            ssize_t n = ::write(self->fd_, data + written, bytes - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                self->writeError_ = errnoText("cannot write", self->temporary_, errno);
                return CURL_WRITEFUNC_ERROR;
            }
            written += static_cast<size_t>(n);
        }
        self->received_ += bytes;
        return bytes;
    }

    static int onProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
        auto* self = static_cast<DownloadTransfer*>(user);
        const auto now = std::chrono::steady_clock::now();
        if (received <= 0 || received == self->lastProgress_) return 0;
        if (self->lastProgress_ >= 0 && now - self->lastProgressTime_ < kProgressInterval) return 0;
        self->lastProgress_ = received;
        self->lastProgressTime_ = now;
        self->queue_.post([state = self->state_, generation = self->generation_, batch = self->batch_,
                           unit = self->unit_, got = static_cast<double>(received),
                           total = static_cast<double>(expected)] {
            if (state->generation.load() != generation) return;
            if (batch->callbacks.onProgress) batch->callbacks.onProgress(unit, batch->id, got, total);
        });
        return 0;
    }

    TaskQueue& queue_;
    std::shared_ptr<ServiceState> state_;
    std::uint64_t generation_;
    const NetConfig config_;
    double connectTimeout_;
    std::shared_ptr<const Batch> batch_;
    DownloadUnit unit_;
    std::string temporary_;
    int fd_ = -1;
    size_t received_ = 0;
    bool limitHit_ = false;
    std::string writeError_;
    curl_off_t lastProgress_ = -1;
    std::chrono::steady_clock::time_point lastProgressTime_{};
};

class CurlDownloader final : public Downloader, private curlnet::CurlService {
public:
    CurlDownloader(TaskQueue& mainThread, NetConfig config)
        : CurlService(mainThread, std::move(config), "download") {}

    void download(std::vector<DownloadUnit> units, std::string batchId, DownloadCallbacks callbacks) override {
        auto batch = std::make_shared<Batch>(Batch{std::move(batchId), std::move(callbacks)});
        const std::uint64_t generation = state_->generation.load();
        state_->trace = trace();
        for (auto& unit : units) {
            emitTrace(TraceEvent("download").str("url", unit.url).str("file", unit.destination));
            if (!curlnet::isHttpUrl(unit.url)) {
                postReport(queue_, state_, generation, batch, std::move(unit),
                           "refused: only http and https URLs are fetched");
                continue;
            }
            if (unit.destination.empty() || fs::path(unit.destination).filename().empty()) {
                postReport(queue_, state_, generation, batch, std::move(unit), "no destination file given");
                continue;
            }
            NetConfig config = config_;
            if (unit.maxBytes > 0 && (config.bodyLimit == 0 || unit.maxBytes < config.bodyLimit))
                config.bodyLimit = unit.maxBytes;
            worker_->submit(std::make_unique<DownloadTransfer>(queue_, state_, generation, std::move(config),
                                                               connectTimeout_, batch, std::move(unit)));
        }
    }

    void setConnectTimeout(double seconds) override { setTimeout(seconds); }
    void shutdown() override { abandonEverything(); }
    size_t pendingRequests() const override { return pendingTransfers(); }
};

}  // namespace

std::unique_ptr<Downloader> makeCurlDownloader(TaskQueue& mainThread, NetConfig config) {
    return std::make_unique<CurlDownloader>(mainThread, std::move(config));
}

}  // namespace engine
