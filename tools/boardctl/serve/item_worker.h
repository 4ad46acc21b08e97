// The one thread that owns the item host: the plug-in's items are read and
// set from it alone, one job at a time, in the order the jobs came (the
// item host is single-threaded).
#ifndef TOOLS_BOARDCTL_SERVE_ITEM_WORKER_H
#define TOOLS_BOARDCTL_SERVE_ITEM_WORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/item_client/item_client.h"

namespace boardctl::serve {

class ItemWorker {
public:
    // Describes the registered items on the worker's thread before any job.
    // afterJob (may be null) runs on the worker's thread after every job.
    ItemWorker(itemhost::ItemhubApi api, void (*afterJob)());
    ~ItemWorker();
    ItemWorker(const ItemWorker &) = delete;
    ItemWorker &operator=(const ItemWorker &) = delete;

    // Runs job on the worker's thread after the jobs before it and returns
    // what it returned; nullopt once the worker has stopped.
    template <typename Result>
    std::optional<Result> Run(const std::function<Result(const itemhost::ItemClient &)> &job)
    {
        auto task = std::make_shared<std::packaged_task<Result()>>([this, &job] { return job(*client_); });
        std::future<Result> answer = task->get_future();
        if (!Post([task] { (*task)(); }))
            return std::nullopt;
        return answer.get();
    }

    // No job starts after this; the one running ends first.
    void Stop();

private:
    bool Post(std::function<void()> job);
    void Loop(itemhost::ItemhubApi api);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    void (*afterJob_)();
    std::optional<itemhost::ItemClient> client_;
    std::promise<void> described_;
    std::thread thread_;
};

} // namespace boardctl::serve

#endif
