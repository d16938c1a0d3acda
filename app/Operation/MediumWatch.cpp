/*
 * Judges whether a held descriptor still reads the medium it was opened for, by comparing the disk
 * sequence and the loop mapping with the expected ones. The constructor finds the loop disk's
 * folder once, and each check then judges afresh until an answer other than "the same" is stored.
 * That stored verdict is the only state that changes afterwards, and it is atomic because several
 * threads may check at once.
 */
#include "app/Operation/MediumWatch.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Linux/DiskSequence.h"
#include "devices/Linux/LoopMapping.h"

namespace Operations
{

namespace
{

constexpr const char* function = "Operations::MediumWatch::check";

} // namespace

MediumWatch::MediumWatch(const Platform::SysRoot& root, int fd, Devices::Linux::ExpectedNode expected)
    : FRoot(root), FFd(fd), FExpected(std::move(expected))
{
    if (!FExpected.loop)
        return;
    std::string sysPath;
    if (const int found = Devices::Linux::sysPathOfOpenNode(FRoot, FFd, sysPath); found < 0)
    {
        LOG_GLOBAL(Log::levError, function)
            << "cannot tell which loop device " << FExpected.node << " is: " << Utils::errnoText(-found);
        // With the verdict set here, check answers mwUnknown at once and never judges with an
        // empty loop folder.
        FVerdict = mwUnknown;
        return;
    }
    FLoopDisk = Devices::Linux::loopDiskOf(FRoot, sysPath);
}

MediumWatch::EVerdict MediumWatch::check()
{
    if (FVerdict.load() != mwSame)
        return FVerdict.load();
    const EVerdict now = judge();
    // The first answer other than "the same" stays, whichever thread had it.
    EVerdict same = mwSame;
    // Two threads may both get past the test above and judge differently, say mwChanged and
    // mwUnknown. The exchange succeeds only while mwSame is stored, so the later one changes
    // nothing and both return the earlier answer.
    if (now != mwSame)
        FVerdict.compare_exchange_strong(same, now);
    return FVerdict.load();
}

MediumWatch::EVerdict MediumWatch::judge()
{
    // A value that was not known when the open was confirmed is not compared; with neither a
    // sequence nor a mapping the answer is mwSame.
    if (FExpected.diskSequence)
    {
        uint64_t sequence = 0;
        if (const int result = Devices::Linux::readDiskSequence(FFd, sequence); result < 0)
        {
            LOG_GLOBAL(Log::levError, function) << "cannot tell whether the medium at " << FExpected.node
                                                << " is still the one chosen: " << Utils::errnoText(-result);
            return mwUnknown;
        }
        if (sequence != *FExpected.diskSequence)
        {
            LOG_GLOBAL(Log::levError, function)
                << "the medium at " << FExpected.node << " was changed during the run: disk sequence " << sequence
                << ", chosen " << *FExpected.diskSequence;
            return mwChanged;
        }
    }
    if (FExpected.loop)
    {
        const std::optional<Devices::Linux::LoopMapping> now = Devices::Linux::readLoopMapping(FRoot, FLoopDisk);
        // An empty result differs from the kept mapping too, so a mapping that is no longer there
        // counts as a change.
        if (now != FExpected.loop)
        {
            LOG_GLOBAL(Log::levError, function)
                << "the medium at " << FExpected.node << " was changed during the run: the loop device reads "
                << Devices::Linux::mappingText(now) << ", chosen " << Devices::Linux::mappingText(FExpected.loop);
            return mwChanged;
        }
    }
    return mwSame;
}

} // namespace Operations
