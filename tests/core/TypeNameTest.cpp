#include "core/CPPTypeName.h"
#include "core/ErrorCodes.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Plain
{
};

struct __attribute__((abi_tag("v2"))) Tagged
{
};

template <class T>
struct Box
{
};

struct Case
{
    const char* compilerName;
    const char* readable;
};

void expectReadable(const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(Utils::readableTypeName(cases[i].compilerName), cases[i].readable) << cases[i].compilerName;
}

} // namespace

// Names as another compiler writes them: the parser knows nothing of g++.
TEST(ReadableTypeName, ShortensCompilerNames)
{
    TestSupport::ScopedLogCapture capture;
    const Case cases[] = {
        {"class Devices::Win32::PhysicalDeviceImpl", "PhysicalDeviceImpl"},
        {"class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >", "string"},
        {"class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >", "wstring"},
        {"class std::basic_stringstream<char,struct std::char_traits<char>,class std::allocator<char> >", "stringstream"},
        {"class std::basic_stringstream<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >",
         "wstringstream"},
        {"class std::vector<class Devices::Device *,class std::allocator<class Devices::Device *> >", "vector<Device*>"},
        {"class std::map<int,int,struct std::less<int>,class std::allocator<struct std::pair<int const ,int> > >",
         "map<int,int>"},
        {"class std::shared_ptr<class Translation::VariableSet>", "shared_ptr<VariableSet>"},
        {"class std::basic_ostream<char,struct std::char_traits<char> >", "basic_ostream<char>"},
        {"class Utils::`anonymous namespace'::CPPTypeName", "CPPTypeName"},
        {"enum ErrorCodes::EResult", "EResult"},
        {"unsigned int", "unsigned int"},
        {"char const *", "char const*"},
        {"int const &", "int const &"},
        {"struct std::pair<int const ,int>", "pair<int const,int>"},
        {"void (__cdecl*)(int)", "void(*)(int)"},
        {"int [4]", "int[4]"},
    };
    expectReadable(cases, std::size(cases));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ReadableTypeName, ScopesQuotesAndDefaultArguments)
{
    TestSupport::ScopedLogCapture capture;
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"a::b", "b"},
        {"a::b::c::d", "d"},
        {"::x", "::x"},
        {"a`b", "a`b"},                // a backquote inside a name starts no quote
        {"`a `b' c'", "`a b c'"},       // nested quotes collapse into the outer one
        {"`x y'::z", "z"},              // a quoted scope goes like any other
        {"a `b", "a"},                  // a quote open at the end is left out
        {"class A<B>::C", "A<B>::C"},   // only names are qualifiers, not argument lists
        {"class std::basic_string<char,struct MyTraits,class std::allocator<char> >", "basic_string<char,MyTraits>"},
        {"class std::set<int,struct std::less<int>,class std::allocator<int> >", "set<int>"},
        {"class X<class std::allocator<int> >", "X<allocator<int>>"},
        {"class X<int,class Y<int>,class std::allocator<int> >", "X<int,Y<int>>"},
        {"class std::basic_string<char>::iterator", "string::iterator"},
        {"volatile int const * const", "volatile int const*const"}, // blanks only between words
    };
    expectReadable(cases, std::size(cases));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ReadableTypeName, FailuresKeepTheNameAndLogWhy)
{
    const struct
    {
        const char* name;
        std::vector<TestSupport::CapturingDispatcher::Line> lines;
    } cases[] = {
        {"a:b",
         {{Log::levError, "Utils::CPPTypeName::buildTokenList",
           "this=[CPPTypeName: OriginalName=a:b CurrentTokenValue= ReducedName=]", "Single colon at 1"}}},
        {"a:",
         {{Log::levError, "Utils::CPPTypeName::buildTokenList",
           "this=[CPPTypeName: OriginalName=a: CurrentTokenValue= ReducedName=]", "Ends with single colon"}}},
        {"a'",
         {{Log::levError, "Utils::CPPTypeName::buildTokenList",
           "this=[CPPTypeName: OriginalName=a\\' CurrentTokenValue=a ReducedName=]", "Unexpected quote close at 1"}}},
        {"class A>",
         {{Log::levError, "Utils::isMatchedOpenClose", "this=[Global:]", " is not an open token"},
          {Log::levError, "Utils::CPPTypeName::recursiveBuildParseNode",
           "this=[CPPTypeName: OriginalName='class A>' CurrentTokenValue= ReducedName=]", "Unexpected close > for open "}}},
        {"class A<B)",
         {{Log::levError, "Utils::CPPTypeName::recursiveBuildParseNode",
           "this=[CPPTypeName: OriginalName='class A<B)' CurrentTokenValue= ReducedName=]",
           "Unexpected close ) for open <"}}},
        {"x<a[b>]", {{Log::levError, "Utils::CPPTypeName::recursiveBuildParseNode",
                      "this=[CPPTypeName: OriginalName=x<a\\[b>\\] CurrentTokenValue= ReducedName=]",
                      "Unexpected close > for open \\["}}},
        {"class A<B", {}}, // a bracket left open fails without a word
        {"a<b::c:d>", {{Log::levError, "Utils::CPPTypeName::buildTokenList",
                        "this=[CPPTypeName: OriginalName=a<b::c:d> CurrentTokenValue= ReducedName=]",
                        "Single colon at 6"}}},
    };
    for (const auto& c : cases)
    {
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(Utils::readableTypeName(c.name), c.name);
        ASSERT_EQ(capture.lines().size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            const auto& got = capture.lines()[i];
            EXPECT_EQ(got.level, c.lines[i].level) << c.name;
            EXPECT_EQ(got.function, c.lines[i].function) << c.name;
            EXPECT_EQ(got.object, c.lines[i].object) << c.name;
            EXPECT_EQ(got.message, c.lines[i].message) << c.name;
        }
    }
}

TEST(ReadableTypeName, FailuresAreNotLoggedBelowTheMinimumLevel)
{
    TestSupport::ScopedLogCapture capture;
    const Log::Level saved = Log::globalMinimumLevel;
    Log::globalMinimumLevel = Log::levError + 1;
    const std::string name = Utils::readableTypeName("a:b");
    Log::globalMinimumLevel = saved;
    EXPECT_EQ(name, "a:b");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ReadableTypeName, RunsOnManyThreadsAtOnce)
{
    const std::string name = "class std::map<int,int,struct std::less<int>,class std::allocator<struct std::pair<int const ,int> > >";
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &name] {
            for (int i = 0; i < 200; ++i)
                result = Utils::readableTypeName(name);
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "map<int,int>");
}

// The names g++ really gives, through the demangler.
TEST(TypeNameOf, GnuRunTimeNames)
{
    TestSupport::ScopedLogCapture capture;
    const struct
    {
        const std::type_info& type;
        const char* readable;
    } cases[] = {
        {typeid(std::string), "string"},
        {typeid(std::wstring), "wstring"},
        {typeid(std::stringstream), "stringstream"},
        {typeid(std::vector<int>), "vector<int>"},
        {typeid(std::vector<std::string>), "vector<string>"},
        {typeid(std::vector<Plain*>), "vector<Plain*>"},
        {typeid(std::map<int, std::string>), "map<int,string>"},
        {typeid(std::map<std::string, std::vector<Plain*>>), "map<string,vector<Plain*>>"},
        {typeid(std::set<int>), "set<int>"},
        {typeid(std::shared_ptr<Plain>), "shared_ptr<Plain>"},
        {typeid(std::vector<std::shared_ptr<Plain>>), "vector<shared_ptr<Plain>>"},
        {typeid(std::pair<const int, int>), "pair<int const,int>"},
        {typeid(Plain), "Plain"},
        {typeid(Tagged), "Tagged"},
        {typeid(Box<Tagged>), "Box<Tagged>"},
        {typeid(ErrorCodes::EResult), "EResult"},
        {typeid(int), "int"},
        {typeid(unsigned long), "unsigned long"},
        {typeid(const char*), "char const*"},
        {typeid(void (*)(int)), "void(*)(int)"},
        {typeid(int[4]), "int[4]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::typeNameOf(c.type), c.readable) << c.type.name();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ShortTypeName, CrudeOnePassForm)
{
    EXPECT_EQ(Utils::shortTypeName(nullptr), "");
    EXPECT_EQ(Utils::shortTypeName(""), "");
    EXPECT_EQ(Utils::shortTypeName("class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >"),
              "string");
    EXPECT_EQ(Utils::shortTypeName(
                  "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >"),
              "wstring");
    EXPECT_EQ(Utils::shortTypeName("class std::vector<int,class std::allocator<int> >"), "vector<allocator<int> >");
    EXPECT_EQ(Utils::shortTypeName("class Devices::Device"), "Device");
    EXPECT_EQ(Utils::shortTypeName("unsigned int"), "unsigned int");
}
