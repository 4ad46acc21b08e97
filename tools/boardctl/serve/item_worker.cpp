/*
 * Runs jobs one after another on a single thread, the same one that builds the item client they
 * use. The constructor waits until Loop has built the client; after that Post queues work under
 * mutex_ and Loop takes it from the front. Stop sets stopping_, wakes the loop and joins it.
 */
#include "tools/boardctl/serve/item_worker.h"

namespace boardctl::serve {

ItemWorker::ItemWorker(itemhost::ItemhubApi api, void (*afterJob)()) : afterJob_(afterJob)
{
    std::future<void> described = described_.get_future();
    thread_ = std::thread([this, api] { Loop(api); });
    described.get(); // a failure to describe reaches the caller
}

ItemWorker::~ItemWorker()
{
    Stop();
}

void ItemWorker::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool ItemWorker::Post(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void ItemWorker::Loop(itemhost::ItemhubApi api)
{
    try {
        client_.emplace(api);
    } catch (...) {
        described_.set_exception(std::current_exception());
        return;
    }
    described_.set_value();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping alone does not end the loop: jobs already queued still run first, so a
            // caller of Run waiting on its future gets its answer.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        if (afterJob_ != nullptr)
            afterJob_();
    }
}

} // namespace boardctl::serve
