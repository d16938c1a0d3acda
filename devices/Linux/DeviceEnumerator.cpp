#include "devices/Linux/DeviceEnumerator.h"

#include "core/ObjectDescriber.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/DeviceInfoReader.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/NodeClassifier.h"

namespace Devices::Linux
{

DeviceEnumerator::DeviceEnumerator(EInterfaceClass interfaceClass, const DiscoveryContext& context)
{
    NodeClassifier& classifier = context.classifier();
    const DeviceInfoReader& reader = context.infoReader();
    for (const BlockNode& node : context.topology().nodes())
        if (classifier.belongsTo(node, interfaceClass))
            FDevices.push_back(reader.read(interfaceClass, node));
}

void DeviceEnumerator::describe(ObjectDescriber& d) const
{
    d.field("FDevices", FDevices);
}

} // namespace Devices::Linux
