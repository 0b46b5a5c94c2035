#pragma once

// Drives a MeterFeed hop by hop on the test's own thread: the feed's thread is
// stopped first, so every hop is computed synchronously and the results do
// not depend on timing.
#include "processor/meterfeed/MeterFeed.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#include <numbers>

namespace metertest
{
using std::numbers::pi;

class HopDriver
{
public:
    explicit HopDriver (double sampleRate = 48000.0)
        : rate (sampleRate), feed (std::make_unique<MeterFeed>()),
          left ((size_t) MeterFeed::hopSize), right ((size_t) MeterFeed::hopSize)
    {
        feed->stopThread (2000);
        feed->setSampleRate (sampleRate);
    }

    /** Runs count hops; signal (frame, left, right) fills each frame. */
    template <typename Signal>
    void hops (int count, Signal&& signal)
    {
        for (int h = 0; h < count; ++h)
        {
            for (int i = 0; i < MeterFeed::hopSize; ++i)
                signal (frame + i, left[(size_t) i], right[(size_t) i]);
            frame += MeterFeed::hopSize;
            feed->analyseHop (left.data(), right.data());
        }
    }

    void silentHops (int count)
    {
        hops (count, [] (std::int64_t, float& l, float& r) { l = r = 0.0f; });
    }

    MeterSnapshot snapshot() const
    {
        MeterSnapshot s;
        feed->copySnapshot (s);
        return s;
    }

    /** The frames of the last hop, for tests that hand them to a reference too. */
    const std::vector<float>& lastLeft() const { return left; }
    const std::vector<float>& lastRight() const { return right; }

    double rate;
    std::unique_ptr<MeterFeed> feed;
    std::int64_t frame = 0;

private:
    std::vector<float> left, right;
};

/** A sine of the given frequency and amplitude at frame n. */
inline float sine (double hz, double amplitude, double rate, std::int64_t n)
{
    return (float) (amplitude * std::sin (2.0 * pi * hz * (double) n / rate));
}
} // namespace metertest
