#include "core/ObjectDescriber.h"

ObjectDescriber::ObjectDescriber(std::ostream& out) : FOut(out)
{
    FOut.setf(std::ios_base::showbase);
    FValueStream.setf(std::ios_base::showbase);
}

void ObjectDescriber::beginObject(const std::type_info& type)
{
    FOut << '[' << Utils::typeNameOf(type) << ':';
}

void ObjectDescriber::beginObject(const std::string& typeName)
{
    FOut << '[' << Utils::readableTypeName(typeName) << ':';
}

void ObjectDescriber::endObject()
{
    FOut << ']';
}

void ObjectDescriber::beginField(const char* name, bool full)
{
    if (full || FFullFieldDepth > 0)
        ++FFullFieldDepth;
    if (name[0] == 'F' && name[1] >= 'A' && name[1] <= 'Z')
        ++name;
    FOut << ' ' << name << '=';
}

void ObjectDescriber::endField()
{
    if (FFullFieldDepth > 0)
        --FFullFieldDepth;
}

void ObjectDescriber::writeValue(const std::string& text)
{
    FOut << FEscaper.escape(text);
}

void ObjectDescriber::writeNull()
{
    FOut << "null";
}

namespace
{
// Counts are decimal whatever base the line is set to.
void writeCount(std::ostream& out, const char* kind, uint64_t count)
{
    const std::ios_base::fmtflags saved = out.flags();
    out << std::dec << std::noshowbase << "[(" << kind << ':' << count << ')';
    out.flags(saved);
}
} // namespace

uint64_t ObjectDescriber::beginList(uint64_t count)
{
    writeCount(FOut, "list", count);
    return FFullFieldDepth > 0 ? count : shortListLimit;
}

void ObjectDescriber::listItem()
{
    FOut << ' ';
}

void ObjectDescriber::endList()
{
    FOut << ']';
}

uint64_t ObjectDescriber::beginMap(uint64_t count)
{
    writeCount(FOut, "map", count);
    return FFullFieldDepth > 0 ? count : shortListLimit;
}

void ObjectDescriber::mapItem()
{
    FOut << ' ';
}

void ObjectDescriber::keyValueSeparator()
{
    FOut << '=';
}

void ObjectDescriber::endMap()
{
    FOut << ']';
}

std::ostringstream& ObjectDescriber::preparedValueStream()
{
    FValueStream.str(std::string());
    FValueStream.clear();
    FValueStream.flags(FOut.flags());
    return FValueStream;
}
