/*
 * Starts a test binary again under env with chosen variables, and lets the code in that child find
 * out what it should see. The parent calls runInChild and hands the outcome to passedOneTest; in
 * the child, expectations() reads the flags and LedgerView fetches the tracker's counts to compare
 * with them.
 */
#include "tests/core/heap/HeapChild.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace HeapTest
{

namespace
{

// A set variable counts as true only when it is exactly "1", so an empty value gives false;
// `otherwise` applies only when it is unset.
bool flag(const char* name, bool otherwise)
{
    const char* value = std::getenv(name);
    return value ? std::strcmp(value, "1") == 0 : otherwise;
}

} // namespace

TestSupport::ChildOutcome runInChild(const std::string& binary, const std::string& filter,
                                     const std::vector<std::string>& settings)
{
    std::vector<std::string> arguments;
    // env wants its -u options before the assignments, and takes the first word without "=" as the
    // program.
    for (const char* name : {"ALLOCFILL", "ALLOCSIGNATURE", "HEAPLEDGER", "LD_LIBRARY_PATH", "KIV_EXPECT_FILL",
                             "KIV_EXPECT_SIGNATURES", "KIV_EXPECT_TRACKER", "KIV_EXPECT_PREFIX", "KIV_LEDGER_MARK"})
    {
        arguments.push_back("-u");
        arguments.push_back(name);
    }
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    arguments.push_back(binary);
    arguments.push_back("--gtest_filter=" + filter);
    return TestSupport::runChild("env", arguments);
}

bool passedOneTest(const TestSupport::ChildOutcome& outcome)
{
    // A filter that matches no test also exits with 0, hence the search for the summary line.
    if (outcome.exitCode != 0)
        return false;
    for (const std::string& line : outcome.output)
        if (line.rfind("[  PASSED  ] 1 test.", 0) == 0)
            return true;
    return false;
}

Expectations expectations()
{
    Expectations e;
    e.fill = flag("KIV_EXPECT_FILL", false);
    e.signatures = flag("KIV_EXPECT_SIGNATURES", true);
    e.tracker = flag("KIV_EXPECT_TRACKER", false);
    return e;
}

uint64_t wordAt(const void* address)
{
    // Copied because the address may be unaligned, as with the back guard of a 10-byte block.
    uint64_t word;
    std::memcpy(&word, address, sizeof word);
    return word;
}

LedgerView::LedgerView()
{
    // Only a library the heap already loaded counts.
    FLibrary = ::dlopen("libHeapLedger.so", RTLD_NOW | RTLD_NOLOAD);
    if (!FLibrary)
        return;
    FSnapshot = reinterpret_cast<void (*)(LedgerSnapshot*)>(::dlsym(FLibrary, "ledgerSnapshot"));
    FPrefix = reinterpret_cast<const char* (*)()>(::dlsym(FLibrary, "ledgerPrefix"));
}

LedgerView::~LedgerView()
{
    // Gives back only the reference taken by the constructor's dlopen.
    if (FLibrary)
        ::dlclose(FLibrary);
}

LedgerSnapshot LedgerView::snapshot() const
{
    LedgerSnapshot s{};
    if (FSnapshot)
        FSnapshot(&s);
    return s;
}

std::string LedgerView::prefix() const
{
    return FPrefix ? FPrefix() : std::string();
}

} // namespace HeapTest
