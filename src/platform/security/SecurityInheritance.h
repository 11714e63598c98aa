// The Windows inheritance rules for the descriptors of objects in a tree
// (registry keys, files and folders):
//
// | parent entry flags  | child container gets            | child object gets |
// |---------------------|---------------------------------|-------------------|
// | CI                  | the entry, CI kept (IO cleared) | nothing           |
// | OI                  | the entry as IO+OI (passes on)  | the entry         |
// | CI+OI               | the entry, CI+OI kept           | the entry         |
// | any + NP            | the entry, no inherit flags     | as above, no flags|
//
// Every inherited entry carries INHERITED_ACE and has no inherit flags when the
// child cannot pass it on. An entry for CREATOR OWNER becomes one for the
// creator (and, in a container that passes it on, stays as an inherit-only
// entry too). Inherited entries follow the child's explicit ones. A child
// whose DACL is protected inherits nothing. Without anything to inherit and no
// explicit DACL, the child gets the creator's default DACL (SYSTEM,
// Administrators and the creator allowed everything); a creator below medium
// integrity labels what it creates with its own level.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/DescriptorBytes.h"
#include "platform/security/TokenData.h"

namespace win {

class KELVO_API SecurityInheritance {
public:
    // The descriptor of an object created under parent (null: a root) by
    // creator, from the caller's explicit descriptor (null: none given).
    static DescriptorModel forNewObject(const DescriptorModel* parent,
                                        const DescriptorModel* explicitDescriptor, bool isContainer,
                                        const TokenData& creator);
    // child with its inherited DACL and label entries renewed from parent
    // (unless the child's DACL is protected), as after a change of the parent.
    static DescriptorModel reinherit(const DescriptorModel& child, const DescriptorModel& parent,
                                     bool isContainer);
    // The entries of parentAcl that a child inherits (the table above).
    static AclModel inheritedEntries(const AclModel& parentAcl, bool isContainer,
                                     const Sid& creator);
};

} // namespace win
