// The lock-free hand-over of audio frames from the audio thread to the meter
// thread. Plain C++ and standard threads only, so that this file also builds
// on its own under ThreadSanitizer.
#include "processor/meterfeed/StereoFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
/** A frame carries its own sequence number: the left lane holds it, the
    right lane its negation, so a frame put together from two different
    writes (a torn frame) is recognised. */
float sequenceValue (std::int64_t frame)
{
    return (float) frame;
}

std::vector<float> ramp (int first, int count)
{
    std::vector<float> values ((size_t) count);
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = (float) (first + i);
    return values;
}

std::vector<float> negated (std::vector<float> values)
{
    for (auto& v : values)
        v = -v;
    return values;
}

std::vector<float> readAll (StereoFifo& fifo, std::vector<float>* rightOut = nullptr)
{
    const int n = fifo.numReady();
    std::vector<float> left ((size_t) n), right ((size_t) n);
    fifo.copyReady (left.data(), right.data(), n);
    fifo.consume (n);
    if (rightOut != nullptr)
        *rightOut = right;
    return left;
}
} // namespace

TEST (StereoFifo, WriteIntoEmptyStoresAtMostCapacityMinusOne)
{
    StereoFifo fifo (16);
    const auto values = ramp (0, 40);

    EXPECT_EQ (fifo.write (values.data(), values.data(), 40), 15);
    EXPECT_EQ (fifo.numReady(), 15);
    EXPECT_EQ (fifo.freeSpace(), 0);

    // Full: nothing more goes in, and what is there is untouched.
    EXPECT_EQ (fifo.write (values.data(), values.data(), 1), 0);
    EXPECT_EQ (readAll (fifo), ramp (0, 15));
}

TEST (StereoFifo, WriteAcrossTheEndIsReadBackInOrderInTwoParts)
{
    StereoFifo fifo (16);
    const auto first = ramp (0, 12);
    ASSERT_EQ (fifo.write (first.data(), first.data(), 12), 12);
    fifo.consume (12);

    const auto left = ramp (100, 10);
    const auto right = negated (left);
    ASSERT_EQ (fifo.write (left.data(), right.data(), 10), 10);

    const auto region = fifo.readRegion (10);
    EXPECT_EQ (region.size1, 4);
    EXPECT_EQ (region.size2, 6);

    std::vector<float> rightBack;
    EXPECT_EQ (readAll (fifo, &rightBack), left);
    EXPECT_EQ (rightBack, right);
    EXPECT_EQ (fifo.numReady(), 0);
}

TEST (StereoFifo, ConsumeAndReadNeverGoPastTheReadyFrames)
{
    StereoFifo fifo (8);
    const auto values = ramp (1, 3);
    fifo.write (values.data(), values.data(), 3);

    EXPECT_EQ (fifo.readRegion (100).size1 + fifo.readRegion (100).size2, 3);
    fifo.consume (100);
    EXPECT_EQ (fifo.numReady(), 0);
    EXPECT_EQ (fifo.freeSpace(), 7);

    EXPECT_EQ (fifo.write (values.data(), values.data(), 0), 0);
    EXPECT_EQ (fifo.write (values.data(), values.data(), -5), 0);
    EXPECT_EQ (fifo.numReady(), 0);
}

//==============================================================================
// Two threads, as in the instrument: the producer writes blocks of varying
// size, the consumer reads whatever is ready in varying amounts.

namespace
{
constexpr std::int64_t streamFrames = 3'000'000;
static_assert (streamFrames < (1 << 24), "sequence numbers must stay exact as float");

struct ConsumerTally
{
    std::int64_t received = 0;
    std::int64_t tornFrames = 0;
    std::int64_t outOfOrder = 0;
    std::int64_t lastSequence = -1;
};

/** Reads until the producer is done and the FIFO is empty. With lossless set,
    every frame must follow its predecessor; otherwise frames may be missing
    but never out of order. */
ConsumerTally consumeStream (StereoFifo& fifo, const std::atomic<bool>& producerDone, bool lossless)
{
    ConsumerTally tally;
    std::vector<float> left (4096), right (4096);
    std::uint32_t chunkSeed = 12345;

    for (;;)
    {
        const bool done = producerDone.load();
        const int ready = fifo.numReady();

        if (ready == 0)
        {
            if (done && fifo.numReady() == 0)
                break;
            std::this_thread::yield();
            continue;
        }

        chunkSeed = chunkSeed * 1664525u + 1013904223u;
        const int want = std::min (ready, 1 + (int) ((chunkSeed >> 8) % 4096u));
        const int got = fifo.copyReady (left.data(), right.data(), want);

        for (int i = 0; i < got; ++i)
        {
            if (right[(size_t) i] != -left[(size_t) i])
                ++tally.tornFrames;

            const auto value = (std::int64_t) left[(size_t) i];
            if (lossless ? value != tally.lastSequence + 1 : value <= tally.lastSequence)
                ++tally.outOfOrder;
            tally.lastSequence = value;
        }

        fifo.consume (got);
        tally.received += got;
    }

    return tally;
}
} // namespace

TEST (StereoFifoThreads, LoseNothingWhileThereIsRoom)
{
    StereoFifo fifo (16384);
    std::atomic<bool> producerDone { false };

    std::thread producer ([&]
    {
        std::vector<float> left (700), right (700);
        std::uint32_t seed = 99;
        std::int64_t next = 0;

        while (next < streamFrames)
        {
            seed = seed * 1664525u + 1013904223u;
            const int block = (int) std::min<std::int64_t> (1 + (seed >> 8) % 700u, streamFrames - next);

            // Wait for room rather than drop: this run must lose nothing.
            while (fifo.freeSpace() < block)
                std::this_thread::yield();

            for (int i = 0; i < block; ++i)
            {
                left[(size_t) i] = sequenceValue (next + i);
                right[(size_t) i] = -left[(size_t) i];
            }

            const int written = fifo.write (left.data(), right.data(), block);
            ASSERT_EQ (written, block);
            next += written;
        }

        producerDone.store (true);
    });

    const auto tally = consumeStream (fifo, producerDone, true);
    producer.join();

    EXPECT_EQ (tally.received, streamFrames);
    EXPECT_EQ (tally.tornFrames, 0);
    EXPECT_EQ (tally.outOfOrder, 0);
}

TEST (StereoFifoThreads, DropsAreCountedAndNeverTearOrReorder)
{
    // A small FIFO and a producer that never waits: much of the stream is
    // dropped, and the drops are exactly what the writes reported.
    StereoFifo fifo (1024);
    std::atomic<bool> producerDone { false };
    std::int64_t dropped = 0;
    std::int64_t shortWrites = 0;

    std::thread producer ([&]
    {
        std::vector<float> left (700), right (700);
        std::uint32_t seed = 7;
        std::int64_t next = 0;

        while (next < streamFrames)
        {
            seed = seed * 1664525u + 1013904223u;
            const int block = (int) std::min<std::int64_t> (1 + (seed >> 8) % 700u, streamFrames - next);

            for (int i = 0; i < block; ++i)
            {
                left[(size_t) i] = sequenceValue (next + i);
                right[(size_t) i] = -left[(size_t) i];
            }

            const int written = fifo.write (left.data(), right.data(), block);
            if (written < block)
                ++shortWrites;
            dropped += block - written;
            next += block;
        }

        producerDone.store (true);
    });

    const auto tally = consumeStream (fifo, producerDone, false);
    producer.join();

    EXPECT_GT (shortWrites, 0);
    EXPECT_EQ (tally.received + dropped, streamFrames);
    EXPECT_EQ (tally.tornFrames, 0);
    EXPECT_EQ (tally.outOfOrder, 0);
}
