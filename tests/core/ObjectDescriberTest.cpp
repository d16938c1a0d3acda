#include "core/Log.h"
#include "core/ErrorCodes.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{

struct Settings
{
    std::string FName = "Settings";
    std::string FType;
    void describe(ObjectDescriber& d) const
    {
        d.field("FName", FName);
        d.field("FType", FType);
    }
};

struct Flagged
{
    bool FEnabled = true;
    uint8_t FByte = 65;
    int Frequency = 3;
    int F = 1;
    unsigned Flags = 16;
    void describe(ObjectDescriber& d) const
    {
        d.field("FEnabled", FEnabled);
        d.field("FByte", FByte);
        d.field("Frequency", Frequency);
        d.field("F", F);
        d.field("Flags", Flags);
    }
};

struct Empty
{
    void describe(ObjectDescriber&) const {}
};

struct Base
{
    virtual ~Base() = default;
    virtual void describe(ObjectDescriber& d) const { d.field("FBase", FBase); }
    int FBase = 1;
};

struct Derived : Base
{
    void describe(ObjectDescriber& d) const override
    {
        Base::describe(d);
        d.field("FOwn", FOwn);
    }
    std::string FOwn = "a b";
};

struct Holder
{
    std::vector<std::string> FList{"1", "2", "3", "4", "5", "6", "7"};
    std::map<std::string, std::string> FMap{{"a", "x"}, {"b", "y"}};
    const Settings* FNull = nullptr;
    bool FFull = false;
    void describe(ObjectDescriber& d) const
    {
        d.field("FVars", FList, FFull);
        d.field("FMap", FMap);
        d.field("FNull", FNull);
    }
};

struct Nested
{
    std::vector<std::vector<int>> FLists{{1, 2, 3, 4, 5, 6}, {7}};
    void describe(ObjectDescriber& d) const { d.field("FLists", FLists, true); }
};

struct Logger
{
    std::string FName = "me";
    void describe(ObjectDescriber& d) const { d.field("FName", FName); }
    void act() const { LOG_OBJECT(Log::levWarning, "Logger::act") << "acting on " << *this; }
};

} // namespace

TEST(ObjectDescriber, ObjectsFieldsListsAndMaps)
{
    // The type part comes from the type name formatter; only the fields are fixed here.
    const std::string settings = Log::describeToString(Settings{});
    EXPECT_EQ(settings.substr(settings.find(": ")), ": Name=Settings Type=]");

    const std::string flagged = Log::describeToString(Flagged{});
    EXPECT_EQ(flagged.substr(flagged.find(": ")), ": Enabled=1 Byte=65 Frequency=3 F=1 Flags=16]");

    const std::string empty = Log::describeToString(Empty{});
    EXPECT_EQ(empty.back(), ']');
    EXPECT_EQ(empty.substr(empty.size() - 2), ":]");

    Holder holder;
    const std::string shortForm = Log::describeToString(holder);
    EXPECT_NE(shortForm.find(" Vars=[(list:7) 1 2 3 4 5] Map=[(map:2) a=x b=y] Null=null]"), std::string::npos) << shortForm;
    holder.FFull = true;
    const std::string fullForm = Log::describeToString(holder);
    EXPECT_NE(fullForm.find(" Vars=[(list:7) 1 2 3 4 5 6 7] Map="), std::string::npos) << fullForm;

    const std::string nested = Log::describeToString(Nested{});
    EXPECT_NE(nested.find("Lists=[(list:2) [(list:6) 1 2 3 4 5 6] [(list:1) 7]]"), std::string::npos) << nested;
    EXPECT_EQ(Log::describeToString(std::vector<std::vector<int>>{{1, 2, 3, 4, 5, 6}}), "[(list:1) [(list:6) 1 2 3 4 5]]");
    EXPECT_EQ(Log::describeToString(std::vector<int>{}), "[(list:0)]");
}

TEST(ObjectDescriber, DerivedClassesWriteBaseFieldsFirstUnderTheDynamicType)
{
    Derived derived;
    const Base& base = derived;
    const std::string text = Log::describeToString(base);
    EXPECT_NE(text.find("Derived"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(": ")), ": Base=1 Own='a b']");
    const Base* null = nullptr;
    EXPECT_EQ(Log::describeToString(null), "null");
    EXPECT_EQ(Log::describeToString(std::unique_ptr<Base>()), "null");
}

TEST(ObjectDescriber, LineWritersDescribeObjectsAndValues)
{
    TestSupport::ScopedLogCapture capture;
    Logger{}.act();
    {
        Log::ObjectLogLine line("Test::hex", nullptr, 0, Log::levInfo);
        line.globalPrefix() << std::hex << ErrorCodes::resNotReady << Log::sep << std::vector<uint64_t>(6, 255);
    }
    {
        Log::ObjectLogLine line("Test::result", nullptr, 0, Log::levInfo);
        line.globalPrefix() << ErrorCodes::resNotReady;
    }
    ASSERT_EQ(capture.lines().size(), 3u);
    const auto& first = capture.lines()[0];
    EXPECT_EQ(first.object.rfind("this=[", 0), 0u);
    EXPECT_NE(first.object.find(": Name=me]"), std::string::npos) << first.object;
    EXPECT_EQ(first.message.rfind("acting on [", 0), 0u) << first.message;
    // Hex flags apply to described numbers, never to counts.
    EXPECT_EQ(capture.lines()[1].message, "0xf [(list:6) 0xff 0xff 0xff 0xff 0xff]");
    EXPECT_EQ(capture.lines()[2].message, "15");
}
