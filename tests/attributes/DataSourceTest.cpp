/*
 * Pins down the behaviour a data source inherits when it overrides only the two integration hooks.
 * A minimal derived class is built with various priorities to check ordering, then its inherited
 * apply operations are called to check their fixed result, and finally its name is read through a
 * base reference.
 */
#include "attributes/DataSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace settings_model {

// A concrete source as the data model's modules write them.
class TrayDataSource final : public DataSource {
public:
    using DataSource::DataSource;
    void IntegrateSourceData(SourceDataIntegratorInterfaces& /*integrator*/) override {}
    void CurrentSettingsChanged(FeatureServices& /*services*/) override {}
};

} // namespace settings_model

namespace {

using settings_model::TrayDataSource;

DataModelIds::DataSourcePriorityEnum priority(int value) {
    return static_cast<DataModelIds::DataSourcePriorityEnum>(value);
}

TEST(DataSource, OrdersByPriorityAsSignedNumbers) {
    // Without an argument the priority is 252, which the equality check further down relies on.
    const TrayDataSource byDefault;
    EXPECT_EQ(byDefault.GetPriority(), 252);
    const TrayDataSource negative(priority(-1));
    const TrayDataSource zero(priority(0));
    // As an unsigned number -1 would be the largest value and sort last, so this fails if the
    // comparison loses the sign.
    EXPECT_TRUE(negative < zero);
    EXPECT_FALSE(zero < negative);
    const TrayDataSource same(priority(252));
    // Equal priorities must compare false both ways, otherwise std::sort would get an invalid
    // ordering.
    EXPECT_FALSE(same < byDefault);
    EXPECT_FALSE(byDefault < same);
    std::vector<const DataSource*> sources = {&byDefault, &zero, &negative};
    std::sort(sources.begin(), sources.end(),
              [](const DataSource* a, const DataSource* b) { return *a < *b; });
    EXPECT_EQ(sources.front(), &negative);
    EXPECT_EQ(sources.back(), &byDefault);
}

TEST(DataSource, BaseApplyOperationsReport301AndSucceed) {
    TrayDataSource source;
    // The data model's object is passed along only, never looked into.
    alignas(16) unsigned char storage[16] = {};
    FeatureServices* services = reinterpret_cast<FeatureServices*>(storage);
    // The result starts at 7, and later at -3, so that 301 can only have come from the call
    // itself.
    auto result = static_cast<DataModelIds::ApplyChangesResultEnum>(7);
    EXPECT_TRUE(source.PrepareToApplyChanges(*services, DataModelIds::DataModelModeEnum{}, result));
    EXPECT_EQ(result, 301);
    result = static_cast<DataModelIds::ApplyChangesResultEnum>(-3);
    EXPECT_TRUE(source.DoApplyChanges(*services, DataModelIds::DataModelModeEnum{}, result));
    EXPECT_EQ(result, 301);
    std::vector<DataSource*> more;
    source.ProvideAdditionalDataSourceObjects(DataModelIds::BuiltInDataSourceSetEnum{}, more);
    EXPECT_TRUE(more.empty());
}

TEST(DataSource, DebugDisplayNamesTheDerivedClass) {
    const TrayDataSource source;
    const DataSource& base = source;
    // The call goes through the base type, yet the qualified name of the dynamic type is expected.
    EXPECT_EQ(base.GetDataSourceDebugDisplay().utf8StdString(), "settings_model::TrayDataSource");
}

} // namespace
