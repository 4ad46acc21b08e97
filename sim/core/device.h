// A model of one chip or firmware service on the board. Each is built from
// its own profile section (device_section.h), is handed the machine when it
// is made, and keeps its own faults and transaction log beside the raw
// access log.
#ifndef SIM_CORE_DEVICE_H
#define SIM_CORE_DEVICE_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace sim {

class Device {
public:
    explicit Device(std::string name) : name_(std::move(name)) {}
    virtual ~Device() = default;
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // The profile section the device was built from ("acpi", "pm1").
    const std::string &Name() const { return name_; }
    // Stores what the device holds back from the state folder (a flash
    // image it writes only now and then). The board calls it before it is
    // rebuilt, so that the new board reads what the old one had.
    virtual void Persist() {}
    // The device's state as a user inspects it (boardctl board): registers,
    // what it was built from, how many transactions its log holds. An
    // object; registers and addresses as HexText strings, so the text form
    // reads as a datasheet does. Large contents are summarised, not copied.
    virtual nlohmann::ordered_json Describe() const = 0;

private:
    std::string name_;
};

// A pointer for the machine's address spaces to a device that the machine
// owns already (the spaces live as long as the devices, not longer).
// "0x1800" with at least digits hex digits, upper case.
std::string HexText(std::uint64_t value, int digits = 0);

template <class T>
std::shared_ptr<T> Unowned(T *device)
{
    return std::shared_ptr<T>(std::shared_ptr<void>(), device);
}

// What a device did, in its own terms (an SMI, a mailbox request, a lock
// hand-over), in order.
template <class Record>
class TransactionLog {
public:
    void Append(const Record &record) { records_.push_back(record); }
    void Append(Record &&record) { records_.push_back(std::move(record)); }
    void Clear() { records_.clear(); }
    const std::vector<Record> &Records() const { return records_; }
    std::vector<Record> Select(const std::function<bool(const Record &)> &keep) const
    {
        std::vector<Record> out;
        std::copy_if(records_.begin(), records_.end(), std::back_inserter(out), keep);
        return out;
    }

private:
    std::vector<Record> records_;
};

} // namespace sim

#endif
