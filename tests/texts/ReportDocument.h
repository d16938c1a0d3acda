#pragma once

#include "tests/texts/TextContexts.h"

#include <string>
#include <vector>

namespace TextsTest
{

class ShippedTranslation;

// One operation of a test report: its kind, snapshot and device (none when
// the device is no longer listed).
struct ReportOperation
{
    int32_t kind;
    int32_t state;
    int32_t result;
    uint64_t elapsedUS;
    uint64_t bytes;
    const TextContext* device;
};

// Assembles a report as the report dialog does, from the shipped document
// and entry templates, with every value escaped for HTML first; writes two
// pictures (magenta for operations, cyan for devices) into `folder` under
// 32-hex-digit names. Returns the document.
std::string buildReport(ShippedTranslation& texts, const std::vector<ReportOperation>& operations,
                        const std::string& folder);

} // namespace TextsTest
