// The built standalone program as a child process of a test: started with an
// environment of the test's choosing (home, config folder, display), its standard
// output and error collected in a file, signalled and waited for like any process.
#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velkhorn::test
{
/** How a child process ended. */
struct ProcessEnd
{
    bool exited = false;    // ended by exit with a code
    int exitCode = -1;
    int signal = 0;         // the signal that ended it, when it did not exit
};

class AppProcess
{
public:
    /** Environment changes for the child: a value sets the variable, nullopt removes it. */
    using Environment = std::map<std::string, std::optional<std::string>>;

    AppProcess (const juce::File& executable, const Environment& changes, const juce::File& logFile)
        : log (logFile)
    {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (const auto equals = text.find ('='); equals != std::string::npos)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }
        for (const auto& [name, value] : changes)
        {
            if (value.has_value())
                variables[name] = *value;
            else
                variables.erase (name);
        }

        std::vector<std::string> entries;
        for (const auto& [name, value] : variables)
            entries.push_back (name + "=" + value);
        std::vector<char*> envp;
        for (auto& entry : entries)
            envp.push_back (entry.data());
        envp.push_back (nullptr);

        const std::string path = executable.getFullPathName().toStdString();
        const std::string logPath = log.getFullPathName().toStdString();
        std::vector<char*> argv { const_cast<char*> (path.c_str()), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~AppProcess()
    {
        if (pid > 0 && ! ended.has_value())
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    bool started() const noexcept { return pid > 0; }
    pid_t getPid() const noexcept { return pid; }

    void sendSignal (int signal) const
    {
        if (pid > 0 && ! ended.has_value())
            ::kill (pid, signal);
    }

    /** True while the process has not ended. */
    bool isRunning()
    {
        poll();
        return pid > 0 && ! ended.has_value();
    }

    /** Waits up to the timeout; empty when the process still runs then. */
    std::optional<ProcessEnd> waitForEnd (int timeoutMilliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        while (isRunning() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (10);
        return ended;
    }

    /** Everything the process wrote to its standard output and error so far. */
    juce::String output() const { return log.loadFileAsString(); }

private:
    void poll()
    {
        if (pid <= 0 || ended.has_value())
            return;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) != pid)
            return;
        ProcessEnd end;
        end.exited = WIFEXITED (status);
        end.exitCode = end.exited ? WEXITSTATUS (status) : -1;
        end.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        ended = end;
    }

    juce::File log;
    pid_t pid = -1;
    std::optional<ProcessEnd> ended;

    JUCE_DECLARE_NON_COPYABLE (AppProcess)
};

inline std::ostream& operator<< (std::ostream& stream, const ProcessEnd& end)
{
    if (end.exited)
        return stream << "exit code " << end.exitCode;
    return stream << "signal " << end.signal;
}
} // namespace velkhorn::test
