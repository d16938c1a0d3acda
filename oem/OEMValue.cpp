/*
 * Builds values and passes single ones from or to a stream through the record reader and writer,
 * leaving the parent link to the group that takes a value in.
 */
#include "oem/OEMValue.h"

#include "oem/RecordReader.h"
#include "oem/RecordWriter.h"

OEMValue::OEMValue(OEM::Group* parent, std::string name, std::string type, OEMPayload payload)
    : FParent(parent), FName(std::move(name)), FType(std::move(type)), FPayload(std::move(payload))
{
}

// The copy is in no group's list yet; with the old parent, valuePath would report a place it does
// not have.
OEMValue::OEMValue(const OEMValue& other)
    : FParent(nullptr), FName(other.FName), FType(other.FType), FPayload(other.FPayload)
{
}

std::unique_ptr<OEMValue> OEMValue::read(Utils::SequentialInStream& in)
{
    OEM::RecordReader reader(in);
    // The reader and its failure text end with this call, so the caller learns only that reading
    // failed. The stream stays where it stopped.
    return reader.readValue();
}

bool OEMValue::write(Utils::SequentialDuplexStream& out) const
{
    return OEM::RecordWriter::writeValueChecked(*this, out);
}
