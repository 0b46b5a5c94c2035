// Faults of the file system made on purpose, for tests of what happens when presets
// cannot be written: a full disk (a file size limit for the process, which binds root as
// anyone) and folders without write permission (which bind everyone but root).
#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkhorn::test
{
/** Hidden files below a folder: a temporary file left by a failed write would be one. */
inline juce::StringArray hiddenFilesBelow (const juce::File& root)
{
    juce::StringArray hidden;
    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, ".*", juce::File::FollowSymlinks::no))
        hidden.add (file.getFullPathName());
    return hidden;
}

/** True when the permission bits keep this process from creating a file in a
    read-only folder; false for root, whom they do not stop. */
inline bool permissionBitsHold (const juce::File& scratch)
{
    scratch.createDirectory();
    ::chmod (scratch.getFullPathName().toRawUTF8(), 0555);
    const auto probe = scratch.getChildFile ("probe").getFullPathName();
    const int fd = ::open (probe.toRawUTF8(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0)
        ::close (fd);
    ::unlink (probe.toRawUTF8());
    ::chmod (scratch.getFullPathName().toRawUTF8(), 0755);
    scratch.deleteRecursively();
    return fd < 0;
}

/** A file size limit for this process: every write past it fails as on a full
    disk (a write that crosses it is cut short, the next one fails). Works for
    root as for anyone; the signal the kernel sends with the failure is ignored. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        applied = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool applied = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};

/** Folders without write permission for as long as it lives. */
struct ReadOnlyFolders
{
    explicit ReadOnlyFolders (std::vector<juce::File> list) : folders (std::move (list))
    {
        for (const auto& folder : folders)
            ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    }

    ~ReadOnlyFolders()
    {
        for (const auto& folder : folders)
            ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    std::vector<juce::File> folders;
};
} // namespace velkhorn::test
