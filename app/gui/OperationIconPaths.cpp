/*
 * Joins the icon prefix with an operation's kind name, or with its category name and direction,
 * without checking that a picture exists there.
 */
#include "app/gui/OperationIconPaths.h"

#include "app/Operation/OperationTypes.h"

namespace
{
constexpr const char* iconPrefix = "UI/Graphics/OperationIcons/";
}

std::string operationKindIconPath(int32_t kind)
{
    return std::string(iconPrefix) + Operations::operationKindName(kind);
}

std::string operationCategoryIconPath(int32_t kind)
{
    return std::string(iconPrefix) + Operations::operationCategoryName(kind) +
           (Operations::isWriteKind(kind) ? "Write" : "Read");
}
