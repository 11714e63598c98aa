// The base of the library's Function Discovery notification sinks: the sink
// interface that a query reports to while it runs asynchronously.
#pragma once

#include "CorvaneExport.h"
#include "platform/com/FunctionDiscovery.h"

class KELVO_API CFunctionDiscoveryNotificationWrapper : public win::IFunctionDiscoveryNotification {
protected:
    CFunctionDiscoveryNotificationWrapper() = default;
    virtual ~CFunctionDiscoveryNotificationWrapper() = default;
};
