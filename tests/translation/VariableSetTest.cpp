/*
 * Checks how a VariableSet stores values as text and finds them again, on its own and through its
 * parents. set() keeps a value that the set already holds, whereas replace() overwrites it; both
 * add a missing name. Lookups go from a set to its parent and onwards, while writes touch only the
 * set they are called on. Compile-time checks cover which argument types set() accepts at all.
 */
#include "translation/VariableSet.h"

#include "core/ObjectDescriber.h"

#include <functional>
#include <gtest/gtest.h>

using Translation::VariableSet;

namespace
{

// A pointer other than a C string must not reach the bool overload.
template <class Value>
concept Storable = requires(VariableSet& set, Value value) { set.set("X", value); };
static_assert(Storable<const char*> && Storable<char*> && Storable<bool>);
// Any object pointer converts implicitly to bool, so without this limit such a call would compile
// and store "true".
static_assert(!Storable<const unsigned char*> && !Storable<const int*> && !Storable<void*>);

// The filling is a function so that each case can pick its own overload of set() or replace() and
// make several calls in order.
struct StoreCase
{
    const char* what;
    std::function<void(VariableSet&)> fill;
    const char* name;
    const char* expected;
};

} // namespace

TEST(VariableSet, StoresEachValueTypeAsItsText)
{
    char characters[] = "array";
    const char* nullText = nullptr;
    // Some lambdas capture the two locals above by reference, so the table must not outlive this
    // function. The number cases sit at the edges of their types: 4000000000 taken as an int32
    // would print as -294967296. The int32 minimum is written as a subtraction because 2147483648
    // does not fit an int.
    const std::vector<StoreCase> cases = {
        {"first bool stays", [](VariableSet& s) { s.set("Ready", true); s.set("Ready", false); }, "Ready", "true"},
        {"false", [](VariableSet& s) { s.set("Ready", false); }, "Ready", "false"},
        {"replace overwrites", [](VariableSet& s) { s.set("OperationIOType", std::string()); s.replace("OperationIOType", "Write"); },
         "OperationIOType", "Write"},
        {"replace adds", [](VariableSet& s) { s.replace("New", "value"); }, "New", "value"},
        {"second text ignored", [](VariableSet& s) { s.set("A", std::string("one")); s.set("A", std::string("two")); }, "A", "one"},
        {"negative int32", [](VariableSet& s) { s.set("N", int32_t(-5)); }, "N", "-5"},
        {"int32 minimum", [](VariableSet& s) { s.set("N", int32_t(-2147483647 - 1)); }, "N", "-2147483648"},
        {"uint32 above int32", [](VariableSet& s) { s.set("N", uint32_t(4000000000u)); }, "N", "4000000000"},
        {"uint64 above 2^32", [](VariableSet& s) { s.set("N", uint64_t(12345678901234ull)); }, "N", "12345678901234"},
        {"result name", [](VariableSet& s) { s.set("OperationStatusResult", ErrorCodes::resOutOfSpace); },
         "OperationStatusResult", "resOutOfSpace"},
        {"unknown result", [](VariableSet& s) { s.set("R", static_cast<ErrorCodes::EResult>(39)); }, "R", "<Unknown>"},
        {"C string is not a bool", [](VariableSet& s) { s.set("Model", "Disk A"); }, "Model", "Disk A"},
        {"character array", [&](VariableSet& s) { s.set("Array", characters); }, "Array", "array"},
        {"null C string", [&](VariableSet& s) { s.set("Null", nullText); }, "Null", ""},
        {"null replace", [&](VariableSet& s) { s.set("Null", "x"); s.replace("Null", nullText); }, "Null", ""},
        {"bytes kept", [](VariableSet& s) { s.set("U", std::string("\xC3\xA4 \"q\"\n")); }, "U", "\xC3\xA4 \"q\"\n"},
    };
    for (const auto& c : cases)
    {
        VariableSet set;
        c.fill(set);
        EXPECT_EQ(set.find(c.name), c.expected) << c.what;
        // find() also gives an empty text for an unknown name, so only has() shows that the null
        // cases really stored a variable.
        EXPECT_TRUE(set.has(c.name)) << c.what;
    }
}

TEST(VariableSet, LooksUpAlongTheParentChain)
{
    auto grandParent = std::make_shared<VariableSet>();
    grandParent->set("Top", "g");
    auto parent = std::make_shared<VariableSet>(grandParent);
    parent->set("X", int32_t(1));
    VariableSet child(parent);

    EXPECT_EQ(child.find("X"), "1");
    EXPECT_TRUE(child.has("X"));
    EXPECT_EQ(child.find("Top"), "g");

    // X is so far only inherited, which does not count as already set: the child gets its own X,
    // and that hides the parent's.
    child.set("X", int32_t(2));
    EXPECT_EQ(child.find("X"), "2");
    EXPECT_EQ(parent->find("X"), "1");
    EXPECT_FALSE(grandParent->has("X"));
}

TEST(VariableSet, UnknownNamesShareOneEmptyText)
{
    auto parent = std::make_shared<VariableSet>();
    VariableSet child(parent);
    VariableSet other;
    // Held as references, not copies, so that the addresses can be compared below.
    const std::string& first = child.find("Missing");
    const std::string& second = other.find("AlsoMissing");
    EXPECT_EQ(first, "");
    EXPECT_FALSE(child.has("Missing"));
    EXPECT_EQ(&first, &second);
}

TEST(VariableSet, CopySharesParentAndCopiesVariables)
{
    auto parent = std::make_shared<VariableSet>();
    VariableSet original(parent);
    original.set("A", "1");
    VariableSet copy = original;
    copy.replace("A", "2");
    copy.set("B", "3");
    // The parent is the same object in both sets, whereas the variables are separate: changing or
    // adding one in the copy leaves the original as it was.
    EXPECT_EQ(copy.parent().get(), parent.get());
    EXPECT_EQ(original.find("A"), "1");
    EXPECT_FALSE(original.has("B"));
}

TEST(VariableSet, DescriptionShowsEveryVariable)
{
    VariableSet set;
    // Seven variables, of which the last is looked for below, so a description that stopped after
    // the first few would fail.
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
        set.set(name, name);
    const std::string text = Log::describeToString(set);
    EXPECT_NE(text.find("Vars="), std::string::npos) << text;
    EXPECT_NE(text.find("G=G"), std::string::npos) << text;
}
