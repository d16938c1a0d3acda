/*
 * Checks how the device enumerations turn into text, and how an interface class maps to its GUID
 * and the outcome of opening a device maps to an access problem. The text tests stream a value
 * through one small helper, or go through the string helper and the describer, and hold these
 * paths to the same spelling: the enumerator's name for a known value, otherwise the enumeration's
 * name in parentheses and a signed decimal number. Expected texts are literals, so renaming or
 * renumbering an enumerator has to be followed here. The tests share no state and can run in any
 * order.
 */
#include "core/ObjectDescriber.h"
#include "core/ToString.h"
#include "devices/AccessProblem.h"
#include "devices/DeviceInterfaceClass.h"
#include "devices/DeviceTypes.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sstream>

using namespace Devices;

namespace
{

// Each call uses a fresh stream, so formatting flags set elsewhere cannot reach the text. These
// enumerations are unscoped: without an operator<< of its own, a value would convert to an integer
// and print as a bare number, which the comparisons would catch.
template <class E>
std::string printed(E value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

TEST(DeviceTypes, PrintEveryValueByItsName)
{
    EXPECT_EQ(printed(dcUnknown), "dcUnknown");
    EXPECT_EQ(printed(dcVirtual), "dcVirtual");
    EXPECT_EQ(printed(pdtFixedDisk), "pdtFixedDisk");
    EXPECT_EQ(printed(pdtCDDVD), "pdtCDDVD");
    EXPECT_EQ(printed(pdtOther), "pdtOther");
    EXPECT_EQ(printed(ldtRemovableDisk), "ldtRemovableDisk");
    EXPECT_EQ(printed(ldtFloppy), "ldtFloppy");
    EXPECT_EQ(printed(btATAPI), "btATAPI");
    EXPECT_EQ(printed(btSATA), "btSATA");
    EXPECT_EQ(printed(btOFANVME), "btOFANVME");
    EXPECT_EQ(printed(btLoopback), "btLoopback");
    EXPECT_EQ(printed(btOther), "btOther");

    // The same texts through the string helper.
    EXPECT_EQ(Utils::toString(dcPhysical), "dcPhysical");
    EXPECT_EQ(Utils::toString(pdtRemovableDisk), "pdtRemovableDisk");
    EXPECT_EQ(Utils::toString(ldtCDDVD), "ldtCDDVD");
    EXPECT_EQ(Utils::toString(btNVME), "btNVME");
    // A value without a name must come out of the helper as it does from the stream operator, not
    // as an empty text.
    EXPECT_EQ(Utils::toString(static_cast<ELogicalDeviceType>(7)), "(ELogicalDeviceType)7");
}

TEST(DeviceTypes, PrintValuesOutsideTheTableAsEnumerationNameAndSignedNumber)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {printed(static_cast<EDeviceClass>(4)), "(EDeviceClass)4"},
        {printed(static_cast<EDeviceClass>(-1)), "(EDeviceClass)-1"},
        {printed(static_cast<EPhysicalDeviceType>(6)), "(EPhysicalDeviceType)6"},
        {printed(static_cast<ELogicalDeviceType>(7)), "(ELogicalDeviceType)7"},
        {printed(static_cast<EBusType>(11)), "(EBusType)11"},
        {printed(static_cast<EBusType>(12)), "(EBusType)12"},
        {printed(static_cast<EBusType>(INT32_MIN)), "(EBusType)-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);

    // The number stays decimal and the stream keeps its own settings.
    std::ostringstream out;
    // 26 is 0x1a, so an operator that printed with the stream's own flags would show it in the
    // first number. The plain 26 behind it shows that hex and showbase are still set afterwards.
    out << std::hex << std::showbase << static_cast<EBusType>(26) << ' ' << 26;
    EXPECT_EQ(out.str(), "(EBusType)26 0x1a");
}

TEST(DeviceTypes, DescriptionsShowNames)
{
    struct Holder
    {
        void describe(ObjectDescriber& d) const
        {
            d.field("FClass", dcLogical);
            d.field("FBus", static_cast<EBusType>(12));
            d.field("FGUID", icHiddenVolume);
        }
    };
    const std::string text = Log::describeToString(Holder());
    // The searches leave out the leading F of the field names. They look for a substring, so they
    // do not pin what stands before the name.
    EXPECT_NE(text.find("Class=dcLogical"), std::string::npos) << text;
    EXPECT_NE(text.find("Bus=(EBusType)12"), std::string::npos) << text;
    // An interface class appears in a description as its GUID, unlike the other enumerations,
    // which appear by name.
    EXPECT_NE(text.find("GUID=7f108a28-9833-4b3b-b780-2c6b5fa5c062"), std::string::npos) << text;
}

TEST(DeviceTypes, InterfaceClassTable)
{
    EXPECT_STREQ(interfaceClassGuid(icDisk), "53f56307-b6bf-11d0-94f2-00a0c91efb8b");
    EXPECT_STREQ(interfaceClassGuid(icCDROM), "53f56308-b6bf-11d0-94f2-00a0c91efb8b");
    EXPECT_STREQ(interfaceClassGuid(icWriteOnceDisk), "53f5630c-b6bf-11d0-94f2-00a0c91efb8b");
    EXPECT_STREQ(interfaceClassGuid(icFloppy), "53f56311-b6bf-11d0-94f2-00a0c91efb8b");
    EXPECT_STREQ(interfaceClassGuid(icVolume), "53f5630d-b6bf-11d0-94f2-00a0c91efb8b");
    // A value outside the table gives a null pointer, not an empty string, so callers have to test
    // the result before using it as text.
    EXPECT_EQ(interfaceClassGuid(static_cast<EInterfaceClass>(6)), nullptr);
    EXPECT_EQ(interfaceClassName(static_cast<EInterfaceClass>(-1)), nullptr);
    EXPECT_EQ(printed(static_cast<EInterfaceClass>(9)), "(EInterfaceClass)9");
    EXPECT_TRUE(isVolumeClass(icHiddenVolume));
    EXPECT_FALSE(isVolumeClass(icFloppy));
}

TEST(DeviceTypes, AccessProblemFollowsTheRefusalAndTheProcesssRights)
{
    struct Case
    {
        bool read;
        bool write;
        int refusal;
        bool privileged;
        EAccessProblem problem;
    };
    // Full access wins over any errno. Otherwise the errno decides, and with errno 0 a device that
    // reads but does not write is write-protected, while one that does neither is refused.
    // Privilege changes the answer just for EACCES and EPERM: {false, false, EACCES} gives
    // apNeedsRights without it and apNotPermitted with it.
    const Case cases[] = {
        {true, true, 0, false, apNone},
        {true, true, EACCES, false, apNone},         // a refusal that was overcome
        {true, false, 0, true, apWriteProtected},    // opened, but the device says read-only
        {true, false, EROFS, true, apWriteProtected},
        {true, false, EROFS, false, apWriteProtected}, // rights would not help
        {false, false, EACCES, false, apNeedsRights},
        {false, false, EPERM, false, apNeedsRights},
        {true, false, EACCES, false, apNeedsRights},
        {false, false, EPERM, true, apNotPermitted}, // root, and still refused: a sandbox or a lock
        {false, false, EACCES, true, apNotPermitted},
        {false, false, EBUSY, true, apBusy},
        {true, false, EBUSY, false, apBusy},
        {false, false, ENOENT, true, apGone},
        {false, false, ENXIO, false, apGone},
        {false, false, EIO, true, apRefused},
        {false, false, 0, true, apRefused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accessProblem(c.read, c.write, c.refusal, c.privileged), c.problem)
            << c.read << c.write << " errno " << c.refusal << (c.privileged ? " as root" : " unprivileged");
    EXPECT_EQ(printed(apNotPermitted), "apNotPermitted");
    EXPECT_EQ(printed(apRefused), "apRefused");
    EXPECT_EQ(printed(static_cast<EAccessProblem>(7)), "(EAccessProblem)7");
}
