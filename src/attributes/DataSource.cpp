/*
 * Gives each notification an empty body and makes both apply steps succeed, so a concrete source
 * that implements just the two pure operations can already take part in the data model. The bodies
 * here neither call one another nor read the priority. An override therefore loses no bookkeeping
 * by not calling the base version.
 */
#include "attributes/DataSource.h"

#include "text/format/ReadableTypeName.h"

#include <typeinfo>

DataSource::~DataSource() = default;

CPString DataSource::GetDataSourceDebugDisplay() const {
    // Since the class has virtual members, typeid on the dereferenced pointer looks up the
    // object's dynamic class. Called from a DataSource constructor or destructor, it would name
    // DataSource itself.
    return CPString(InternalKelvoCP::readableTypeName(typeid(*this)).c_str());
}

void DataSource::DataModelReadyForUse(FeatureServices& /*services*/) {}

void DataSource::Dump(DumpArgs /*arguments*/) const {}

void DataSource::ProvideAdditionalDataSourceObjects(DataModelIds::BuiltInDataSourceSetEnum /*set*/,
                                                    std::vector<DataSource*>& /*sources*/) {}

void DataSource::RegisterAsDataModelServiceProvider(IDataModelServiceProvider& /*provider*/) {}

void DataSource::RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& /*observers*/) {}

void DataSource::RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& /*observers*/) {
}

void DataSource::SaveFeatureServicesReferenceForUpgradeHandling(FeatureServices& /*services*/) {}

void DataSource::SaveSourceDataIntegratorInterfacesReferenceForUpgradeHandling(
    SourceDataIntegratorInterfaces& /*integrator*/) {}

void DataSource::UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces& /*observers*/) {}

bool DataSource::PrepareToApplyChanges(FeatureServices& /*services*/,
                                       DataModelIds::DataModelModeEnum /*mode*/,
                                       DataModelIds::ApplyChangesResultEnum& result) {
    // The result is an output the caller may read after a true return, so an override that does
    // not call this body has to set it on its own.
    result = kBaseApplyResult;
    return true;
}

bool DataSource::DoApplyChanges(FeatureServices& /*services*/,
                                DataModelIds::DataModelModeEnum /*mode*/,
                                DataModelIds::ApplyChangesResultEnum& result) {
    result = kBaseApplyResult;
    return true;
}

void DataSource::UnregisterForIntegrateSourceDataChanges(
    DataModelObserverInterfaces& /*observers*/) {}
