#include "core/Log.h"
#include "core/ErrorCodes.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <sstream>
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
    EXPECT_EQ(Log::describeToString(Settings{}), "[Settings: Name=Settings Type=]");
    EXPECT_EQ(Log::describeToString(Flagged{}), "[Flagged: Enabled=1 Byte=65 Frequency=3 F=1 Flags=16]");
    EXPECT_EQ(Log::describeToString(Empty{}), "[Empty:]");

    Holder holder;
    EXPECT_EQ(Log::describeToString(holder), "[Holder: Vars=[(list:7) 1 2 3 4 5] Map=[(map:2) a=x b=y] Null=null]");
    holder.FFull = true;
    EXPECT_EQ(Log::describeToString(holder), "[Holder: Vars=[(list:7) 1 2 3 4 5 6 7] Map=[(map:2) a=x b=y] Null=null]");

    EXPECT_EQ(Log::describeToString(Nested{}), "[Nested: Lists=[(list:2) [(list:6) 1 2 3 4 5 6] [(list:1) 7]]]");
    EXPECT_EQ(Log::describeToString(std::vector<std::vector<int>>{{1, 2, 3, 4, 5, 6}}), "[(list:1) [(list:6) 1 2 3 4 5]]");
    EXPECT_EQ(Log::describeToString(std::vector<int>{}), "[(list:0)]");
}

TEST(ObjectDescriber, DerivedClassesWriteBaseFieldsFirstUnderTheDynamicType)
{
    Derived derived;
    const Base& base = derived;
    EXPECT_EQ(Log::describeToString(base), "[Derived: Base=1 Own='a b']");
    EXPECT_EQ(Log::describeToString(&base), "[Derived: Base=1 Own='a b']");
    const Base plainBase;
    EXPECT_EQ(Log::describeToString(plainBase), "[Base: Base=1]");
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
    EXPECT_EQ(first.object, "this=[Logger: Name=me]");
    EXPECT_EQ(first.message, "acting on [Logger: Name=me]");
    // Hex flags apply to described numbers, never to counts.
    EXPECT_EQ(capture.lines()[1].message, "0xf [(list:6) 0xff 0xff 0xff 0xff 0xff]");
    EXPECT_EQ(capture.lines()[2].message, "15");
}

namespace
{

struct OneField
{
    const char* FFieldName;
    void describe(ObjectDescriber& d) const { d.field(FFieldName, 1); }
};

struct Inner
{
    std::vector<int> FItems{1, 2, 3, 4, 5, 6, 7};
    void describe(ObjectDescriber& d) const { d.field("FItems", FItems); }
};

// A full field reaches into everything described inside it, and only there.
struct Outer
{
    Inner FInner;
    std::map<int, Inner> FByNumber{{1, Inner{}}};
    std::vector<int> FAfter{1, 2, 3, 4, 5, 6, 7};
    void describe(ObjectDescriber& d) const
    {
        d.field("FInner", FInner, true);
        d.field("FByNumber", FByNumber);
        d.field("FAfter", FAfter);
    }
};

enum class Scoped : uint8_t { scA, scB = 66 };
enum UnscopedByte : uint8_t { ubA = 65 };
enum Unscoped { unA, unB = 7 };
enum class Named { first, second };
enum NamedByte : uint8_t { nbX = 65 };

std::ostream& operator<<(std::ostream& out, Named value)
{
    return out << (value == Named::first ? "first" : "second value");
}

std::ostream& operator<<(std::ostream& out, NamedByte)
{
    return out << "nbX";
}

} // namespace

TEST(ObjectDescriber, FieldNamesDropTheLeadingF)
{
    const struct { const char* name; const char* text; } cases[] = {
        {"FName", "[OneField: Name=1]"},
        {"FVars", "[OneField: Vars=1]"},
        {"FZ", "[OneField: Z=1]"},
        {"Flags", "[OneField: Flags=1]"},
        {"Frequency", "[OneField: Frequency=1]"},
        {"F", "[OneField: F=1]"},
        {"F1", "[OneField: F1=1]"},
        {"DeviceClass", "[OneField: DeviceClass=1]"},
        {"[odd]", "[OneField: [odd]=1]"}, // names are written as given
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::describeToString(OneField{c.name}), c.text) << c.name;
}

TEST(ObjectDescriber, ValuesAreEscapedWithQuotes)
{
    const struct { std::string value; const char* text; } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a b", "'a b'"},
        {"a b's", "'a b\\'s'"},
        {"it's", "it\\'s"},
        {"My Disk [1]", "'My Disk \\[1\\]'"},
        {"C:\\dir", "C:\\\\dir"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::describeToString(c.value), c.text) << c.value;
    EXPECT_EQ(Log::describeToString(std::map<std::string, std::string>{{"my key", "[v]"}}), "[(map:1) 'my key'=\\[v\\]]");
    EXPECT_EQ(Log::describeToString(std::wstring(L"Gr\u00fc\u00dfe Welt")), "'Gr\xc3\xbc\xc3\x9f" "e Welt'");
    EXPECT_EQ(Log::describeToString(static_cast<const char*>(nullptr)), "<null>");
}

TEST(ObjectDescriber, NumbersBytesAndEnumerations)
{
    EXPECT_EQ(Log::describeToString(uint8_t{200}), "200");
    EXPECT_EQ(Log::describeToString(int8_t{-5}), "-5");
    EXPECT_EQ(Log::describeToString(true), "1");
    EXPECT_EQ(Log::describeToString(false), "0");
    EXPECT_EQ(Log::describeToString(-3), "-3");
    EXPECT_EQ(Log::describeToString(uint64_t{18446744073709551615ull}), "18446744073709551615");
    // Enumerations without a printer of their own are numbers, also when they are byte-sized.
    EXPECT_EQ(Log::describeToString(Scoped::scB), "66");
    EXPECT_EQ(Log::describeToString(ubA), "65");
    EXPECT_EQ(Log::describeToString(unB), "7");
    EXPECT_EQ(Log::describeToString(ErrorCodes::resNotReady), std::to_string(static_cast<int>(ErrorCodes::resNotReady)));
    // Those with one are written by it, and escaped like any value.
    EXPECT_EQ(Log::describeToString(Named::first), "first");
    EXPECT_EQ(Log::describeToString(Named::second), "'second value'");
    EXPECT_EQ(Log::describeToString(nbX), "nbX");
    EXPECT_EQ(Log::describeToString(std::vector<Named>{Named::first, Named::first}), "[(list:2) first first]");
    // A shared pointer written as a value shows the address it holds.
    const auto shared = std::make_shared<int>(1);
    EXPECT_EQ(Log::describeToString(shared).rfind("0x", 0), 0u);
}

TEST(ObjectDescriber, ListAndMapLimitsAndTheFullFieldDepth)
{
    EXPECT_EQ(Log::describeToString(std::map<char, int>{{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {'g', 7}}),
              "[(map:7) a=1 b=2 c=3 d=4 e=5]");
    EXPECT_EQ(Log::describeToString(std::set<int>{6, 5, 4, 3, 2, 1}), "[(list:6) 1 2 3 4 5]");
    EXPECT_EQ(Log::describeToString(std::deque<int>{1, 2, 3, 4, 5}), "[(list:5) 1 2 3 4 5]");
    EXPECT_EQ(Log::describeToString(std::map<int, int>{}), "[(map:0)]");
    EXPECT_EQ(Log::describeToString(Outer{}),
              "[Outer: Inner=[Inner: Items=[(list:7) 1 2 3 4 5 6 7]]"
              " ByNumber=[(map:1) 1=[Inner: Items=[(list:7) 1 2 3 4 5]]]"
              " After=[(list:7) 1 2 3 4 5]]");
}

TEST(ObjectDescriber, NamesGivenAsTextAreShortenedToo)
{
    std::ostringstream out;
    {
        ObjectDescriber describer(out);
        describer.beginObject("class Devices::Device");
        describer.field("FName", std::string("sda"));
        describer.endObject();
    }
    EXPECT_EQ(out.str(), "[Device: Name=sda]");
}

TEST(ObjectDescriber, HexFlagsReachValuesButNeverCounts)
{
    TestSupport::ScopedLogCapture capture;
    std::map<int, uint8_t> many;
    for (int i = 0; i < 17; ++i)
        many[i + 10] = static_cast<uint8_t>(250 + (i % 6));
    {
        Log::ObjectLogLine line("Test::hex", nullptr, 0, Log::levInfo);
        line.globalPrefix() << std::hex << many << Log::sep << 255u << Log::sep << Holder{};
    }
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message,
              "[(map:17) 0xa=0xfa 0xb=0xfb 0xc=0xfc 0xd=0xfd 0xe=0xfe] 0xff"
              " [Holder: Vars=[(list:7) 1 2 3 4 5] Map=[(map:2) a=x b=y] Null=null]");
}
