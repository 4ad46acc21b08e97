/*
 * Models a quantity over virtual time as a list of terms that are added up: constants, ramps,
 * steps and noise. The factories build one term each, the operators join lists, and At, Integral
 * and the bounds sum what the terms give. Noise is computed from its seed and the period number,
 * so evaluating a signal changes no state and times may be asked for in any order. ReadSignal
 * builds a signal from profile JSON through the field tables and checks its bounds, and ToJson
 * writes the same notation back.
 */
#include "sim/core/signal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/core/profile_reading.h"
#include "sim/core/virtual_clock.h"

namespace sim {

namespace {

// A well-mixed 64-bit value of (seed, period): the noise of one period.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t period)
{
    // Unsigned products wrap by design. Odd factors and xor-shifts can each be undone, so under
    // one seed two different periods never give the same result.
    std::uint64_t z = seed ^ (period * 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double NoiseOf(double amplitude, std::uint64_t seed, std::uint64_t period)
{
    // 53 bits give a fraction in [0, 1); mapped onto [-1, 1].
    const double unit = static_cast<double>(Mix(seed, period) >> 11) / 9007199254740992.0;
    // A unit of 0.75 with amplitude 2 gives 2 * (1.5 - 1) = 1. The result never exceeds the
    // amplitude in size, which Lowest and Highest rely on.
    return amplitude * (2 * unit - 1);
}

// A whole value as an integer ("45", not "45.0").
Json LevelJson(double value)
{
    // The limit lies below 2^53, up to which a double holds every whole number exactly, so the
    // cast loses nothing. Infinity and NaN fail the test and stay doubles.
    if (value == std::floor(value) && std::fabs(value) < 9e15) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

} // namespace

Signal Signal::Constant(double value)
{
    Signal s;
    s.terms_.push_back(Term{Kind::kConstant, value});
    return s;
}

Signal Signal::Ramp(double from, double to, std::uint64_t startMs, std::uint64_t durationMs)
{
    Signal s;
    s.terms_.push_back(Term{Kind::kRamp, from, to, startMs, durationMs});
    return s;
}

Signal Signal::Step(double before, double after, std::uint64_t atMs)
{
    Signal s;
    s.terms_.push_back(Term{Kind::kStep, before, after, atMs});
    return s;
}

Signal Signal::Noise(double amplitude, std::uint64_t seed, std::uint64_t periodMs)
{
    Signal s;
    // The amplitude is stored without its sign and b is 0, so Highest can take the larger of the
    // two. The period goes into lengthMs and is at least 1 because TermAt and TermIntegral divide
    // by it.
    s.terms_.push_back(
        Term{Kind::kNoise, std::fabs(amplitude), 0, 0, std::max<std::uint64_t>(periodMs, 1), seed});
    return s;
}

Signal Signal::operator+(const Signal &other) const
{
    // Terms are joined, not merged: 3 plus 4 stays two constants, and ToJson writes them as a sum.
    Signal sum = *this;
    sum += other;
    return sum;
}

Signal &Signal::operator+=(const Signal &other)
{
    terms_.insert(terms_.end(), other.terms_.begin(), other.terms_.end());
    return *this;
}

double Signal::TermAt(const Term &term, std::uint64_t ms)
{
    switch (term.kind) {
    case Kind::kConstant:
        return term.a;
    case Kind::kRamp:
        // Both ends are tested before the division, so a ramp of 0 ms never divides by zero: it
        // gives a up to and including startMs, and b afterwards.
        if (ms <= term.startMs) {
            return term.a;
        }
        if (ms >= term.startMs + term.lengthMs) {
            return term.b;
        }
        // From 20 to 40, starting at 1000 and lasting 2000 ms, the value at 1500 is 20 + 20 * 500
        // / 2000 = 25.
        return term.a + (term.b - term.a) * static_cast<double>(ms - term.startMs) /
                            static_cast<double>(term.lengthMs);
    case Kind::kStep:
        // At startMs itself a step already has its new value, where a ramp still has its old one.
        return ms < term.startMs ? term.a : term.b;
    case Kind::kNoise:
        // Whole division holds the noise level for a full period: with 1000 ms, times 2000 to 2999
        // all use period 2.
        return NoiseOf(term.a, term.seed, ms / term.lengthMs);
    }
    return 0;
}

double Signal::TermIntegral(const Term &term, std::uint64_t fromMs, std::uint64_t toMs)
{
    // An empty or reversed stretch counts as 0. The sums below can therefore name a part that lies
    // outside the asked range, and a reversed range integrates to 0.
    const auto span = [](std::uint64_t from, std::uint64_t to) {
        return to > from ? static_cast<double>(to - from) : 0.0;
    };
    switch (term.kind) {
    case Kind::kConstant:
        return term.a * span(fromMs, toMs);
    case Kind::kRamp: {
        const std::uint64_t end = term.startMs + term.lengthMs;
        // Clamping both ends to the ramp leaves the sloping part of the range, or rampFrom equal
        // to rampTo when there is none.
        const std::uint64_t rampFrom = std::clamp(fromMs, term.startMs, end);
        const std::uint64_t rampTo = std::clamp(toMs, term.startMs, end);
        // Flat before and after; the trapezoid in between.
        double total =
            term.a * span(fromMs, std::min(toMs, term.startMs)) + term.b * span(std::max(fromMs, end), toMs);
        // The ramp is linear, so the mean of its end values times the length is exact in
        // principle. For 20 to 40 from 1000 over 2000 ms, the range 0 to 4000 gives 20 * 1000 + 40
        // * 1000 + 30 * 2000 = 120000.
        if (rampTo > rampFrom) {
            total += (TermAt(term, rampFrom) + TermAt(term, rampTo)) / 2 * span(rampFrom, rampTo);
        }
        return total;
    }
    case Kind::kStep:
        return term.a * span(fromMs, std::min(toMs, term.startMs)) +
               term.b * span(std::max(fromMs, term.startMs), toMs);
    case Kind::kNoise: {
        double total = 0;
        // Goes period by period, since the level changes at each boundary. With 1000 ms periods,
        // 500 to 2500 splits into 500-1000, 1000-2000 and 2000-2500. The time taken grows with the
        // number of periods.
        for (std::uint64_t at = fromMs; at < toMs;) {
            const std::uint64_t period = at / term.lengthMs;
            const std::uint64_t next = std::min(toMs, (period + 1) * term.lengthMs);
            total += NoiseOf(term.a, term.seed, period) * span(at, next);
            at = next;
        }
        return total;
    }
    }
    return 0;
}

double Signal::At(std::uint64_t ms) const
{
    double total = 0;
    for (const auto &term : terms_) {
        total += TermAt(term, ms);
    }
    return total;
}

double Signal::At(const VirtualClock &clock) const
{
    return At(clock.Now());
}

std::int64_t Signal::RoundedAt(std::uint64_t ms) const
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(At(ms));
}

std::int64_t Signal::RoundedAt(const VirtualClock &clock) const
{
    return RoundedAt(clock.Now());
}

double Signal::Integral(std::uint64_t fromMs, std::uint64_t toMs) const
{
    double total = 0;
    for (const auto &term : terms_) {
        total += TermIntegral(term, fromMs, toMs);
    }
    return total;
}

double Signal::Lowest() const
{
    // Adds up each term's own minimum, which is a bound the signal may never reach. A ramp from 0
    // to 10 plus one from 10 to 0 over the same time is always 10, yet the bounds are 0 and 20.
    double total = 0;
    for (const auto &term : terms_) {
        total += term.kind == Kind::kConstant ? term.a
                 : term.kind == Kind::kNoise  ? -term.a
                                              : std::min(term.a, term.b);
    }
    return total;
}

double Signal::Highest() const
{
    double total = 0;
    for (const auto &term : terms_) {
        total += term.kind == Kind::kConstant ? term.a : std::max(term.a, term.b);
    }
    return total;
}

bool Signal::IsConstant() const
{
    // Each term is judged alone, so two ramps that cancel out still count as changing. A signal
    // without terms is constant.
    return std::all_of(terms_.begin(), terms_.end(), [](const Term &t) {
        return t.kind == Kind::kConstant || (t.kind != Kind::kNoise && t.a == t.b) ||
               (t.kind == Kind::kNoise && t.a == 0);
    });
}

Json Signal::TermJson(const Term &term)
{
    switch (term.kind) {
    case Kind::kConstant:
        return LevelJson(term.a);
    case Kind::kRamp:
        // The JSON library turns a braced list of pairs that start with a string into an object.
        // The keys must match those in the field tables for the result to be readable again.
        return {{"ramp",
                 {{"from", LevelJson(term.a)},
                  {"to", LevelJson(term.b)},
                  {"startMs", term.startMs},
                  {"durationMs", term.lengthMs}}}};
    case Kind::kStep:
        return {
            {"step", {{"before", LevelJson(term.a)}, {"after", LevelJson(term.b)}, {"atMs", term.startMs}}}};
    case Kind::kNoise:
        return {
            {"noise", {{"amplitude", LevelJson(term.a)}, {"seed", term.seed}, {"periodMs", term.lengthMs}}}};
    }
    return nullptr;
}

Json Signal::ToJson() const
{
    // Without terms the signal is 0 everywhere, and a plain 0 reads back as a constant of that
    // value.
    if (terms_.empty()) {
        return 0;
    }
    if (terms_.size() == 1) {
        return TermJson(terms_.front());
    }
    Json sum = Json::array();
    for (const auto &term : terms_) {
        sum.push_back(TermJson(term));
    }
    return {{"sum", sum}};
}

namespace {

// A signed number: a JSON number, or a number string with an optional '-'.
double ReadLevel(const Json &value, const Where &where)
{
    // Fractions are possible only as JSON numbers, since strings go through ReadNumber, which
    // takes whole numbers.
    if (value.is_number()) {
        const double level = value.get<double>();
        if (!std::isfinite(level)) {
            ProfileFail(where, "expected a finite number");
        }
        return level;
    }
    if (value.is_string()) {
        const auto text = value.get<std::string>();
        if (!text.empty() && text.front() == '-') {
            // The rest is wrapped as a JSON string again so that ReadNumber applies its string
            // rules: "-0x10" becomes -16.
            return -static_cast<double>(ReadNumber(Json(text.substr(1)), where));
        }
    }
    return static_cast<double>(ReadNumber(value, where));
}

// The starting values here stand in for optional keys that are absent: a ramp without startMs
// begins at 0.
struct RampFields {
    double from = 0, to = 0;
    std::uint64_t startMs = 0, durationMs = 0;
};
struct StepFields {
    double before = 0, after = 0;
    std::uint64_t atMs = 0;
};
struct NoiseFields {
    double amplitude = 0;
    std::uint64_t seed = 0, periodMs = 1000;
};

// The lambdas capture nothing, so they convert to the plain function pointers that Field holds.
const Field<RampFields> kRampFields[] = {
    {"from", true, [](RampFields &r, const Json &v, const Where &w) { r.from = ReadLevel(v, w); }},
    {"to", true, [](RampFields &r, const Json &v, const Where &w) { r.to = ReadLevel(v, w); }},
    {"startMs", false, [](RampFields &r, const Json &v, const Where &w) { r.startMs = ReadNumber(v, w); }},
    {"durationMs", true,
     [](RampFields &r, const Json &v, const Where &w) { r.durationMs = ReadNumber(v, w); }},
};
const Field<StepFields> kStepFields[] = {
    {"before", true, [](StepFields &s, const Json &v, const Where &w) { s.before = ReadLevel(v, w); }},
    {"after", true, [](StepFields &s, const Json &v, const Where &w) { s.after = ReadLevel(v, w); }},
    {"atMs", false, [](StepFields &s, const Json &v, const Where &w) { s.atMs = ReadNumber(v, w); }},
};
const Field<NoiseFields> kNoiseFields[] = {
    {"amplitude", true,
     [](NoiseFields &n, const Json &v, const Where &w) {
         n.amplitude = ReadLevel(v, w);
         // Refused here because Signal::Noise would quietly drop the sign.
         if (n.amplitude < 0) {
             ProfileFail(w, "expected an amplitude of at least 0");
         }
     }},
    {"seed", true, [](NoiseFields &n, const Json &v, const Where &w) { n.seed = ReadNumber(v, w); }},
    {"periodMs", false,
     [](NoiseFields &n, const Json &v, const Where &w) {
         n.periodMs = ReadNumber(v, w);
         // Signal::Noise would raise 0 to 1; a profile gets an error instead.
         if (n.periodMs == 0) {
             ProfileFail(w, "expected a period of at least 1 ms");
         }
     }},
};

Signal ReadAnySignal(const Json &value, const Where &where)
{
    if (!value.is_object()) {
        return Signal::Constant(ReadLevel(value, where));
    }
    // The single key picks the form. An empty object is refused here as well, so begin() below has
    // an element to point at.
    if (value.size() != 1) {
        ProfileFail(where, "expected one of \"constant\", \"ramp\", \"step\", \"noise\", \"sum\"");
    }
    const auto first = value.begin();
    const std::string key = first.key();
    const Json &body = first.value();
    const Where inside = Inside(where, key);
    if (key == "constant") {
        return Signal::Constant(ReadLevel(body, inside));
    }
    if (key == "ramp") {
        RampFields r;
        ReadObject(r, body, inside, kRampFields);
        return Signal::Ramp(r.from, r.to, r.startMs, r.durationMs);
    }
    if (key == "step") {
        StepFields s;
        ReadObject(s, body, inside, kStepFields);
        return Signal::Step(s.before, s.after, s.atMs);
    }
    if (key == "noise") {
        NoiseFields n;
        ReadObject(n, body, inside, kNoiseFields);
        return Signal::Noise(n.amplitude, n.seed, n.periodMs);
    }
    if (key == "sum") {
        if (!body.is_array()) {
            ProfileFail(inside, "expected a list");
        }
        Signal sum;
        for (std::size_t i = 0; i < body.size(); ++i) {
            // Recursion lets sums nest, but the terms end up in one flat list. An empty list gives
            // a signal that is 0 everywhere. The index goes into the path, so an error names the
            // element.
            sum += ReadAnySignal(body[i], inside + "[" + std::to_string(i) + "]");
        }
        return sum;
    }
    // ProfileFail does not return, so no value is needed after it.
    ProfileFail(where, "unknown signal \"" + key + "\"");
}

std::string Level(double value)
{
    return LevelJson(value).dump();
}

} // namespace

Signal ReadSignal(const Json &value, const Where &where, double lowest, double highest)
{
    Signal signal = ReadAnySignal(value, where);
    // Tests the bounds, not the values reached: a constant 50 plus noise of amplitude 5 spans 45
    // to 55 and fails a highest of 54. Cancelling ramps may be refused for the same reason.
    if (signal.Lowest() < lowest || signal.Highest() > highest) {
        ProfileFail(where, "the signal can reach " + Level(signal.Lowest()) + " .. " +
                               Level(signal.Highest()) + ", outside " + Level(lowest) + " .. " +
                               Level(highest));
    }
    return signal;
}

} // namespace sim
