// The streams of samples: each reader has a queue of a few events; a
// reader that falls that far behind is dropped, so a slow reader never
// makes the server hold more.
#ifndef TOOLS_BOARDCTL_SERVE_EVENT_STREAM_H
#define TOOLS_BOARDCTL_SERVE_EVENT_STREAM_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace boardctl::serve {

// One sample, shared by all readers (each sends the items it chose).
using SharedEvent = std::shared_ptr<const nlohmann::ordered_json>;

class EventReader {
public:
    explicit EventReader(size_t capacity) : capacity_(capacity) {}

    // The next event; nullopt when none came within wait, and also once
    // the reader is closed or dropped (Ended() tells).
    std::optional<SharedEvent> Next(std::chrono::milliseconds wait);
    bool Ended() const;
    bool Dropped() const;

private:
    friend class EventStreams;
    // false when the queue was full: the reader is dropped then.
    bool Offer(const SharedEvent &event);
    void Close();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<SharedEvent> queue_;
    size_t capacity_;
    bool closed_ = false;
    bool dropped_ = false;
};

class EventStreams {
public:
    explicit EventStreams(size_t capacity) : capacity_(capacity) {}

    // A new reader, or null once the streams are closed.
    std::shared_ptr<EventReader> Open();
    void Leave(const std::shared_ptr<EventReader> &reader);
    // Hands the event to every reader; readers whose queue is full are
    // dropped and leave. Returns how many readers were dropped.
    size_t Publish(const SharedEvent &event);
    // Ends every stream (the server stops).
    void CloseAll();
    size_t Readers() const;
    // Readers dropped for falling behind since the start.
    size_t DroppedTotal() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<EventReader>> readers_;
    size_t capacity_;
    size_t dropped_ = 0;
    bool closed_ = false;
};

} // namespace boardctl::serve

#endif
