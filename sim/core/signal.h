// A value over virtual time: what a sensor, a fan count or a power draw
// reads at a moment of the board's clock. A signal is a sum of terms, each
// a constant, a ramp, a step or seeded noise; it depends on the time only,
// so every evaluation at one time gives the same value and a run repeats
// exactly.
//
// Profile syntax (ReadSignal), wherever a device takes a signal:
//   45                                   a constant (also "0x2D", "-12", 1.5)
//   { "constant": 45 }
//   { "ramp": { "from": 300, "to": 600, "startMs": 0, "durationMs": 10000 } }
//                                        from before startMs, to after the end
//   { "step": { "before": 0, "after": 1, "atMs": 500 } }
//   { "noise": { "amplitude": 5, "seed": 7, "periodMs": 100 } }
//                                        uniform in [-amplitude, amplitude],
//                                        one value per period (default 1000)
//   { "sum": [ <signal>, <signal>, ... ] }
// startMs, atMs default to 0; the times are virtual clock times.
#ifndef SIM_CORE_SIGNAL_H
#define SIM_CORE_SIGNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace sim {

class VirtualClock;

class Signal {
public:
    // The zero signal (a sum of nothing).
    Signal() = default;

    static Signal Constant(double value);
    static Signal Ramp(double from, double to, std::uint64_t startMs, std::uint64_t durationMs);
    static Signal Step(double before, double after, std::uint64_t atMs);
    // periodMs >= 1.
    static Signal Noise(double amplitude, std::uint64_t seed, std::uint64_t periodMs = 1000);

    Signal operator+(const Signal &other) const;
    Signal &operator+=(const Signal &other);

    double At(std::uint64_t ms) const;
    double At(const VirtualClock &clock) const;
    // At(ms) rounded to the nearest whole number (halves away from zero).
    std::int64_t RoundedAt(std::uint64_t ms) const;
    std::int64_t RoundedAt(const VirtualClock &clock) const;
    // The integral over [fromMs, toMs), in value x milliseconds (an energy
    // counter fed by a power signal); 0 when toMs <= fromMs. Exact for
    // every term; noise costs one step per period crossed.
    double Integral(std::uint64_t fromMs, std::uint64_t toMs) const;

    // The least and greatest values the signal can take at any time.
    double Lowest() const;
    double Highest() const;
    bool IsConstant() const;

    // The profile syntax that gives this signal back (a plain number for a
    // constant), for device dumps.
    nlohmann::json ToJson() const;

private:
    enum class Kind : std::uint8_t { kConstant, kRamp, kStep, kNoise };
    struct Term {
        Kind kind = Kind::kConstant;
        double a = 0;               // constant, ramp from, step before, noise amplitude
        double b = 0;               // ramp to, step after
        std::uint64_t startMs = 0;  // ramp start, step time
        std::uint64_t lengthMs = 0; // ramp duration, noise period
        std::uint64_t seed = 0;
    };

    static double TermAt(const Term &term, std::uint64_t ms);
    static double TermIntegral(const Term &term, std::uint64_t fromMs, std::uint64_t toMs);
    static nlohmann::json TermJson(const Term &term);

    std::vector<Term> terms_;
};

// Reads a signal in the profile syntax above; every value the signal can
// take must lie in [lowest, highest], or the message names where it does not.
Signal ReadSignal(const nlohmann::json &value, const std::string &where, double lowest, double highest);

} // namespace sim

#endif
