#pragma once

#include <string>

class ObjectDescriber;

namespace Utils
{

// Tells the first running copy of the program for an identifier that it is
// first, lets every later copy wake it, and lets it notice that when it
// polls. Copies meet through two abstract Unix socket names, which vanish
// with the process that holds them, even after a crash.
class SingleInstance
{
public:
    explicit SingleInstance(const std::string& identifier);
    virtual ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Called by poll in the first copy when later copies have signalled.
    virtual void activated() = 0;

    // First copy: takes every waiting signal and calls activated once if any
    // came. Never waits.
    void poll();
    // Later copy: wakes the first. Never waits; a signal nobody can take is lost.
    void signal();
    bool isFirstInstance() const { return FIsFirstInstance; }

    void describe(ObjectDescriber& d) const;

private:
    int FMutex = -1;
    int FEvent = -1;
    bool FIsFirstInstance = false;
    std::string FMutexName;
    std::string FEventName;
};

// The identifier's ASCII letters, digits and blanks, in order.
std::string filterInstanceIdentifier(const std::string& identifier);

// The abstract socket name (without its leading NUL) for a prefix ("SDSIM_"
// or "SDSIE_"): prefix, filtered identifier, "_", the user id. A name longer
// than an abstract address holds takes the filtered identifier's MD5 instead.
std::string singleInstanceName(const std::string& prefix, const std::string& identifier);

} // namespace Utils
