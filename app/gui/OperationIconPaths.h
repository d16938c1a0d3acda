#pragma once

#include <cstdint>
#include <string>

// The OEM paths of an operation's picture: one for the kind itself and one
// shared by its category and direction ("…Write" or "…Read").
std::string operationKindIconPath(int32_t kind);
std::string operationCategoryIconPath(int32_t kind);
