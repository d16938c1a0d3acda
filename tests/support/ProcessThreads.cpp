#include "tests/support/ProcessThreads.h"

#include "core/TimeValues.h"
#include "tests/support/TestPaths.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace TestSupport
{

ThreadScheduling threadScheduling(uint32_t kernelId)
{
    ThreadScheduling scheduling;
    std::ifstream stat("/proc/self/task/" + std::to_string(kernelId) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return scheduling;
    // The name in parentheses may hold blanks and ')': the fields that count
    // follow its last ')', starting with field 3 (the state).
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return scheduling;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back(value);
    constexpr size_t firstField = 3, niceField = 19, policyField = 41;
    if (values.size() <= policyField - firstField)
        return scheduling;
    scheduling.nice = std::stoi(values[niceField - firstField]);
    scheduling.policy = std::stoi(values[policyField - firstField]);
    scheduling.known = true;
    return scheduling;
}

int threadsNamed(const std::string& name)
{
    const std::string shown = name.substr(0, 15);
    int count = 0;
    for (const std::string& task : folderEntries("/proc/self/task"))
    {
        std::ifstream comm("/proc/self/task/" + task + "/comm");
        std::string taskName;
        if (std::getline(comm, taskName) && taskName == shown)
            ++count;
    }
    return count;
}

double threadCpuMilliseconds()
{
    return static_cast<double>(Utils::threadCpuMicroseconds()) / 1000.0;
}

} // namespace TestSupport
