// INotification: what a notification source passes to its observers. This
// base never inspects it; the modules that send notifications derive their
// own classes from it.
#pragma once

#include "CorvaneExport.h"

class KELVO_API INotification {
public:
    virtual ~INotification() = default;

protected:
    INotification() = default;
    INotification(const INotification&) = default;
    INotification& operator=(const INotification&) = default;
};
