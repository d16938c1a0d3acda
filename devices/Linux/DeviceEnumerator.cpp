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
    const BlockTopology topology(context.sysRoot());
    NodeClassifier classifier(context, topology);
    const DeviceInfoReader reader(context.sysRoot(), topology, classifier);
    for (const BlockNode& node : topology.nodes())
        if (classifier.belongsTo(node, interfaceClass))
            FDevices.push_back(reader.read(interfaceClass, node));
}

void DeviceEnumerator::describe(ObjectDescriber& d) const
{
    d.field("FDevices", FDevices);
}

} // namespace Devices::Linux
