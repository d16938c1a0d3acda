#include "devop/SCSICommandATAWrapper.h"

#include "core/Log.h"
#include "devop/SCSINames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace DevOp
{

namespace
{
std::string hexByte(uint8_t value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "0x%02x", static_cast<unsigned>(value));
    return digits;
}
} // namespace

SCSICommandATAWrapper::SCSICommandATAWrapper(ATACommand& command, ESCSICommandCode code, ECDBSize cdbSize)
    : SCSICommand(code, command.getDataDirection(), cdbSize), FATACommand(command)
{
}

void SCSICommandATAWrapper::describe(ObjectDescriber& d) const
{
    SCSICommand::describe(d);
    d.field("FATACommand", FATACommand);
}

void SCSICommandATAWrapper::prepareBuffer()
{
    // A failed resize keeps the old (smaller or larger) buffer; the transfer
    // length always follows the buffer actually held, so nothing overruns.
    setBufferSize(static_cast<uint32_t>(FATACommand.getBufferSectors()) * ATACommand::sectorSize);
    const size_t bytes = std::min<size_t>(getBufferSize(), FATACommand.getBufferSize());
    if (getDataDirection() == ddOut && bytes)
        std::memcpy(getBuffer(), FATACommand.getBuffer(), bytes);
}

void SCSICommandATAWrapper::failATACommand(const char* why)
{
    LOG_OBJECT(Log::levWarning, "DevOp::SCSICommandATAWrapper::completeATACommand")
        << Log::Key("FATACommand") << FATACommand << why << FSense.text();
    FATACommand.FOutCurrent[ATACommand::regStatus] = failedStatus;
}

void SCSICommandATAWrapper::takeRegisters()
{
    FATACommand.FOutCurrent = FSense.FATACurrent;
    FATACommand.FOutPrevious = FSense.FATAPrevious;
    if (FATACommand.hasError())
        LOG_OBJECT(Log::levWarning, "DevOp::SCSICommandATAWrapper::completeATACommand")
            << Log::Key("FATACommand") << FATACommand << " returned ATA error " << hexByte(FATACommand.getError())
            << " status " << hexByte(FATACommand.getStatus());
}

void SCSICommandATAWrapper::completeATACommand(const AnswerForm& form)
{
    if (form.consumesRecoveredError && FSense.FStatus == ssCheckCondition && FSense.FKey == skRecoveredError)
    {
        if (FSense.hasATAReturn())
        {
            FATACommand.FOutCurrent = FSense.FATACurrent;
            FATACommand.FOutPrevious = FSense.FATAPrevious;
            FSense.clearDecodedFields();
        }
        else
        {
            failATACommand(" returned sense without ATA registers: ");
        }
    }
    else if (FSense.FKey != skNoSense)
    {
        if (form.registersWithAnyKey && FSense.hasATAReturn())
            takeRegisters();
        else
            failATACommand(" returned sense ");
    }
    else if (FSense.hasATAReturn())
    {
        takeRegisters();
    }
    else if (FSense.FStatus != ssGood)
    {
        // Without registers a failed command would read as status 0, that is
        // success, and its unfilled data as valid.
        failATACommand(" returned a failing SCSI status without ATA registers: ");
    }
    else if (!FSense.FData.empty())
    {
        LOG_OBJECT(Log::levDebug, "DevOp::SCSICommandATAWrapper::completeATACommand")
            << Log::Key("FATACommand") << FATACommand << " returned sense without ATA registers: " << FSense.text();
    }
    else
    {
        KIV_LOG_LINE(form.noSenseLevel, "DevOp::SCSICommandATAWrapper::completeATACommand").objectPrefix(*this)
            << Log::Key("FATACommand") << FATACommand << " returned no sense";
    }

    const size_t bytes = std::min<size_t>(getBufferSize(), FATACommand.getBufferSize());
    if (getDataDirection() == ddIn && bytes)
        std::memcpy(FATACommand.getBuffer(), getBuffer(), bytes);
    setBufferSize(0);
}

void SCSICommandATAWrapper::executionFailed()
{
    setBufferSize(0);
}

} // namespace DevOp
