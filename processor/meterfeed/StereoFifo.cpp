/*
 * Passes stereo frames from one writer to one reader through two circular arrays sharing a read
 * and a write index. write() stores only the write index and consume() only the read index.
 * readRegion() and copyReady() leave frames queued, so the reader calls consume() afterwards to
 * free their space.
 */
#include "StereoFifo.h"

#include <algorithm>
#include <cstring>

StereoFifo::StereoFifo (int capacityInFrames)
    : capacity (std::max (capacityInFrames, 2)),
      left ((size_t) capacity, 0.0f),
      right ((size_t) capacity, 0.0f)
{
}

int StereoFifo::readyFrames (int read, int written, int size) noexcept
{
    // Negative once the write index has wrapped: with size 8, read 6 and written 2, -4 + 8 gives 4
    // frames.
    const int ready = written - read;
    return ready < 0 ? ready + size : ready;
}

int StereoFifo::numReady() const noexcept
{
    return readyFrames (readIndex.load(), writeIndex.load(), capacity);
}

int StereoFifo::freeSpace() const noexcept
{
    // One slot stays empty, because equal indices already mean an empty queue.
    return capacity - numReady() - 1;
}

int StereoFifo::write (const float* leftSamples, const float* rightSamples, int n) noexcept
{
    const int read = readIndex.load();
    const int written = writeIndex.load();
    const int space = capacity - readyFrames (read, written, capacity) - 1;

    if (space <= 0 || n <= 0)
        return 0;

    const int m = std::min (n, space);
    // Splits at the array's end: with capacity 8, written 6 and m 5, two frames go to slots 6 and
    // 7, three to slots 0 to 2.
    const int first = std::min (m, capacity - written);
    const int second = m - first;

    std::memcpy (left.data() + written, leftSamples, (size_t) first * sizeof (float));
    std::memcpy (right.data() + written, rightSamples, (size_t) first * sizeof (float));

    if (second > 0)
    {
        std::memcpy (left.data(), leftSamples + first, (size_t) second * sizeof (float));
        std::memcpy (right.data(), rightSamples + first, (size_t) second * sizeof (float));
    }

    // Stored after the copies, so the reader never counts frames not yet written.
    writeIndex.store ((written + m) % capacity);
    return m;
}

StereoFifo::ReadRegion StereoFifo::readRegion (int n) const noexcept
{
    const int read = readIndex.load();
    const int ready = readyFrames (read, writeIndex.load(), capacity);
    const int m = std::clamp (n, 0, ready);
    const int first = std::min (m, capacity - read);

    return { left.data() + read, right.data() + read, first,
             left.data(), right.data(), m - first };
}

int StereoFifo::copyReady (float* leftDestination, float* rightDestination, int n) const noexcept
{
    const auto region = readRegion (n);

    std::memcpy (leftDestination, region.left1, (size_t) region.size1 * sizeof (float));
    std::memcpy (rightDestination, region.right1, (size_t) region.size1 * sizeof (float));
    std::memcpy (leftDestination + region.size1, region.left2, (size_t) region.size2 * sizeof (float));
    std::memcpy (rightDestination + region.size1, region.right2, (size_t) region.size2 * sizeof (float));

    return region.size1 + region.size2;
}

void StereoFifo::consume (int n) noexcept
{
    const int read = readIndex.load();
    const int m = std::clamp (n, 0, readyFrames (read, writeIndex.load(), capacity));
    // The clamp above keeps the read index from passing the write index.
    readIndex.store ((read + m) % capacity);
}
