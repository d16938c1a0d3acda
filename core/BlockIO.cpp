#include "core/BlockIO.h"

namespace Utils
{

void BlockReader::describe(ObjectDescriber&) const
{
}

void BlockWriter::describe(ObjectDescriber&) const
{
}

} // namespace Utils
