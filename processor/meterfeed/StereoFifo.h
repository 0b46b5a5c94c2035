#pragma once

#include <atomic>
#include <vector>

/** A single-producer, single-consumer ring of stereo float frames.

    Frames ready = write - read (mod capacity); one slot always stays empty, so
    the ring holds at most capacity - 1 frames. The producer copies both lanes
    before it publishes the new write index, and the consumer publishes the new
    read index only once it is done with the frames, so neither side ever sees
    a half-written frame or has frames overwritten while it still reads them.
    Both buffers are allocated and zeroed at construction and never resized:
    writing and consuming never allocate and never lock. */
class StereoFifo
{
public:
    explicit StereoFifo (int capacityInFrames);

    /** The ready frames, in at most two contiguous parts: first from the read
        index towards the end of the buffers, then from index 0. */
    struct ReadRegion
    {
        const float* left1;
        const float* right1;
        int size1;
        const float* left2;
        const float* right2;
        int size2;
    };

    int getCapacity() const noexcept { return capacity; }

    /** Frames the consumer may read. */
    int numReady() const noexcept;

    /** Frames the producer may still write. */
    int freeSpace() const noexcept;

    // Producer side.

    /** Copies min(n, free space) frames and returns how many were written. */
    int write (const float* leftSamples, const float* rightSamples, int n) noexcept;

    // Consumer side.

    /** The first n ready frames (n is limited to numReady()), left in place. */
    ReadRegion readRegion (int n) const noexcept;

    /** Copies the first n ready frames (n is limited to numReady()) without
        releasing them; returns the number copied. */
    int copyReady (float* leftDestination, float* rightDestination, int n) const noexcept;

    /** Releases n frames (limited to numReady()) to the producer. */
    void consume (int n) noexcept;

private:
    static int readyFrames (int read, int written, int size) noexcept;

    const int capacity;
    // Each index on its own cache line: the two threads each write one of them.
    alignas (64) std::atomic<int> readIndex { 0 };
    alignas (64) std::atomic<int> writeIndex { 0 };
    std::vector<float> left;
    std::vector<float> right;
};
