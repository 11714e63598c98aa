// DataSource: the base of the data sources of the driver family's settings
// data model, objects ordered by a fixed priority that the data model calls
// to build, observe and apply settings. The base supplies the priority, the
// order and a default for every notification (none has an effect), so a
// source overrides only what it needs; the two pure operations are what
// every concrete source must provide. The data model's classes are only
// passed along by reference, never looked into.
#pragma once

#include "CorvaneExport.h"
#include "attributes/DataModelIds.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"

#include <vector>

class FeatureServices;
class IDataModelServiceProvider;
class DataModelObserverInterfaces;
class SourceDataIntegratorInterfaces;

class KELVO_API DataSource {
public:
    static constexpr DataModelIds::DataSourcePriorityEnum kDefaultPriority =
        static_cast<DataModelIds::DataSourcePriorityEnum>(252);
    // What both apply operations of the base report.
    static constexpr DataModelIds::ApplyChangesResultEnum kBaseApplyResult =
        static_cast<DataModelIds::ApplyChangesResultEnum>(301);

    explicit DataSource(DataModelIds::DataSourcePriorityEnum priority = kDefaultPriority) noexcept
        : m_priority(priority) {}
    virtual ~DataSource();

    DataModelIds::DataSourcePriorityEnum GetPriority() const noexcept { return m_priority; }
    // Lower priority value first, compared as signed 32-bit numbers; equal
    // priorities are not ordered.
    bool operator<(const DataSource& other) const noexcept { return m_priority < other.m_priority; }

    // The readable name of the object's most derived class.
    virtual CPString GetDataSourceDebugDisplay() const;

    virtual void DataModelReadyForUse(FeatureServices& services);
    virtual void Dump(DumpArgs arguments) const;
    // Adds nothing.
    virtual void ProvideAdditionalDataSourceObjects(DataModelIds::BuiltInDataSourceSetEnum set,
                                                    std::vector<DataSource*>& sources);
    virtual void RegisterAsDataModelServiceProvider(IDataModelServiceProvider& provider);
    // The source's own settings data, handed to the data model's integrator.
    virtual void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) = 0;
    virtual void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers);
    virtual void RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers);
    virtual void SaveFeatureServicesReferenceForUpgradeHandling(FeatureServices& services);
    // The source's answer to a change of the current settings.
    virtual void CurrentSettingsChanged(FeatureServices& services) = 0;
    virtual void SaveSourceDataIntegratorInterfacesReferenceForUpgradeHandling(
        SourceDataIntegratorInterfaces& integrator);
    virtual void UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers);
    // Both set result to 301 and return true.
    virtual bool PrepareToApplyChanges(FeatureServices& services,
                                       DataModelIds::DataModelModeEnum mode,
                                       DataModelIds::ApplyChangesResultEnum& result);
    virtual bool DoApplyChanges(FeatureServices& services, DataModelIds::DataModelModeEnum mode,
                                DataModelIds::ApplyChangesResultEnum& result);
    virtual void UnregisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers);

private:
    DataModelIds::DataSourcePriorityEnum m_priority;
};
