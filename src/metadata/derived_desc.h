// The class descriptors that the object server builds from descriptors that
// exist already (their constructors are NBwClDesc's, defined in
// derived_desc.cpp):
// - the logging descriptor of a class with a LOGGING clause: the attributes
//   of "NFwLogging" followed by the logged attributes of the class;
// - the language-text descriptor of each MLTF name of a class's attributes:
//   the owner's key, the language id of "NFwMltf" and the translated
//   attributes, with a reference from the owner to it and one back;
// - the view descriptor of a composed class name A|B;
// - the derived descriptor of the read-only values of a query (a copy of a
//   base class's key, to which the query's attributes are added).
#pragma once

#include <cstdint>
#include <string>

#include "metadata/cl_desc.h"

// The framework classes whose attributes the logging and language-text
// descriptors take first.
inline const std::string loggingTemplateClass = "NFwLogging";
inline const std::string mltfTemplateClass = "NFwMltf";

// The builder's default hooks for logging and language-text descriptors,
// answered by the constructors of this unit (derivedDescBuilder()).
class NBwDerivedDescBuilder : public NBwClDescExtensions {
public:
    void buildLoggingDesc(const std::string& logClassName, const std::string& logTable, NBwClDesc& logged,
                          SPtr<NBwClDesc>& slot) override;
    void addMltfClass(NBwClDesc& owner, const std::string& mltfName, NBwAttrInfoSPtrArray& attributes) override;
};

