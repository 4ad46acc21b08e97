/*
 * Passes published events to readers that wait on other threads. EventStreams holds the list of
 * open readers; Publish offers the event to each of them, and a reader's own thread takes it with
 * Next. Locks nest in one order, the streams' mutex before a reader's, and closing is final for
 * both classes.
 */
#include "tools/boardctl/serve/event_stream.h"

#include <algorithm>

namespace boardctl::serve {

std::optional<SharedEvent> EventReader::Next(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, wait, [this] { return closed_ || !queue_.empty(); });
    // closed_ is tested again after the wait, since it also ends the wait: nothing is handed out
    // once the reader is closed.
    if (closed_ || queue_.empty())
        return std::nullopt;
    SharedEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

bool EventReader::Ended() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

bool EventReader::Dropped() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

bool EventReader::Offer(const SharedEvent &event)
{
    bool kept = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Leave closes a reader before removing it, so Publish can meet one in between; true keeps
        // it from being counted as dropped.
        if (closed_)
            return true;
        // With a capacity of 4, the fifth unread event ends the reader.
        if (queue_.size() >= capacity_) {
            // What it has not read is let go with it.
            queue_.clear();
            dropped_ = true;
            closed_ = true;
            kept = false;
        } else {
            queue_.push_back(event);
        }
    }
    ready_.notify_all();
    return kept;
}

void EventReader::Close()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    ready_.notify_all();
}

std::shared_ptr<EventReader> EventStreams::Open()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return nullptr;
    readers_.push_back(std::make_shared<EventReader>(capacity_));
    return readers_.back();
}

void EventStreams::Leave(const std::shared_ptr<EventReader> &reader)
{
    reader->Close();
    const std::lock_guard<std::mutex> lock(mutex_);
    // A reader that Publish has dropped is no longer in the list; erasing it then finds nothing.
    std::erase(readers_, reader);
}

size_t EventStreams::Publish(const SharedEvent &event)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const size_t before = readers_.size();
    std::erase_if(readers_, [&](const std::shared_ptr<EventReader> &reader) { return !reader->Offer(event); });
    dropped_ += before - readers_.size();
    return before - readers_.size();
}

void EventStreams::CloseAll()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the same lock as Open's test, so no reader can join after the list is emptied.
    closed_ = true;
    for (const std::shared_ptr<EventReader> &reader : readers_)
        reader->Close();
    readers_.clear();
}

size_t EventStreams::Readers() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return readers_.size();
}

} // namespace boardctl::serve

namespace boardctl::serve {

size_t EventStreams::DroppedTotal() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

} // namespace boardctl::serve
