// A home folder of its own for one test: HOME points at a fresh temporary
// folder for the object's life, so that the per-user data folder (and with it
// every preset a test writes) lies there and never in the real one. The folder
// and everything in it is removed afterwards.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>
#include <string>

class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* previous = std::getenv ("HOME"))
            previousHome = previous;
        if (const char* previous = std::getenv ("XDG_CONFIG_HOME"))
            previousConfigHome = previous;

        // ctest runs every test in a process of its own, many at once: the name
        // carries the process and a random number, so no two tests share a folder.
        const auto name = "velkhorn-test-home-" + juce::String ((int) ::getpid()) + "-"
                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false);
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome.empty())
            ::unsetenv ("HOME");
        else
            ::setenv ("HOME", previousHome.c_str(), 1);
        if (previousConfigHome.empty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", previousConfigHome.c_str(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::string previousHome;
    std::string previousConfigHome;
    juce::File folder;
};
