#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velkhorn::ui
{

/** The process-wide weak cache behind a spin lock of a resource that lives only while
    somebody holds it: get() hands out the live instance, or makes a new one when the
    last holder let it go. It holds no strong reference, so at exit its destruction only
    drops the weak one. Any thread. */
template <typename Object>
class SharedInstanceCache
{
public:
    /** The live instance, or a new one from make(), which runs inside the lock so that a
        second caller meanwhile waits for the first. */
    template <typename Make>
    std::shared_ptr<Object> get (Make&& make)
    {
        const juce::SpinLock::ScopedLockType scopedLock (lock);

        if (auto live = instance.lock())
            return live;

        std::shared_ptr<Object> made (make());
        instance = made;
        return made;
    }

private:
    juce::SpinLock lock;
    std::weak_ptr<Object> instance;
};

} // namespace velkhorn::ui
