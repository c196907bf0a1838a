// The message texts of fwstatusinfo: severity, title, text and help id of
// a status key, with a fallback text for every way the read can fail.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "foundation/utf8_chars.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "metadata/ref_desc.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

const std::string statusInfoClass = "NFwStatusInfo";

// Set while a message is read; the object server has one thread.
bool readingMessage = false;

// Clears the flag on every way out of a read, also when the key check
// raises: a flag left set would answer every later message with the
// recursion trace.
class ReadingFlag {
public:
    ReadingFlag() { readingMessage = true; }
    ReadingFlag(const ReadingFlag&) = delete;
    ReadingFlag& operator=(const ReadingFlag&) = delete;
    ~ReadingFlag() { readingMessage = false; }
};

// The text of a multilingual attribute of the row in the first of the
// session's languages whose entry holds a text: an entry without one (null
// or empty) gives way to the next language, as every multilingual value
// does. Empty when none has. Without languages it raises 10061, and a read
// that fails raises 10032.
std::string multilingualText(NBaSession& session, NBwClassData& row, std::int32_t index)
{
    const SPtr<NBwClDesc>& desc = row.getDesc();
    const SPtr<NBwAttrInfo> attribute = desc->getAttrInfo(index);
    if (attribute->getMltfRefIndex() < 0) return frameworkText(row, index);
    const SPtr<NBwRefDesc> reference = desc->getRefDesc(attribute->getMltfRefIndex());
    if (reference->getTarget() == nullptr) reference->resolveTarget(*desc);
    // As every multilingual value, the texts need the session's languages.
    if (session.getLanguageIds().empty()) raiseError(VxMsgBadMultiLangOper, std::string());
    const SPtr<NBwClDesc> languageDesc(reference->getTarget());
    const std::int32_t languageIndex = languageDesc->getAttrIndex("lang_id");
    const std::int32_t textIndex = languageDesc->getAttrIndex(attribute->getName());
    for (const std::string& language : session.getLanguageIds()) {
        SPtr<NBwClassData> probe(new NBwClassData(languageDesc, std::string(), std::string()));
        for (std::int32_t key = 0; key < desc->getKeyCount(); ++key) probe->setText(key, row.getText(key));
        probe->setText(languageIndex, language);
        SPtr<NBwKey> probeKey;
        probe->makeKey(probeKey);
        SPtr<NBwClassData> read;
        const std::int32_t result = readFrameworkRow(session, probeKey, read);
        if (result != 1 && result != 2) raiseError(VxMsgGetObjectFailed);
        if (result != 1) continue;
        std::string text = frameworkText(*read, textIndex);
        if (!text.empty()) return text;
    }
    return std::string();
}

}  // namespace

bool NFwStatusInfo::isReading() noexcept { return readingMessage; }

std::int32_t NFwStatusInfo::getStatusInfo(NBaSession* session, const std::string& key, std::int32_t& severity,
                                          std::string& title, std::string& text, std::string& helpId)
{
    if (session == nullptr || session->getDbConnection() == nullptr) {
        return statusInfoWithoutConnection(key, title, text, helpId);
    }
    if (readingMessage) {
        QYX_TRACE(2, "NFwStatusInfo::getStatusInfo(): Recursion while getting message: " << key);
        readingMessage = false;
        return 0;
    }
    const ReadingFlag flag;

    const SPtr<NBwClDesc> desc = session->getClassPool().getClassDescriptor(statusInfoClass);
    if (!session->getStatusInfoObject()) {
        SPtr<NBwClass> object;
        desc->createInstance(object);
        session->setStatusInfoObject(object);
    }
    const std::int32_t keyIndex = attrIndex(NFwStatusInfo::msgid);
    const SPtr<NBwAttrInfo> keyAttribute = desc->getAttrInfo(keyIndex);
    if (qyx::utf8::length(key) > static_cast<std::size_t>(keyAttribute->getLength())) raiseError(VxMsgGetObjectFailed);
    SPtr<NBwKey> readKey;
    desc->newKey(readKey);
    readKey->getValue(keyIndex)->setText(key);
    severity = 1;

    NDbClass& connection = *session->getDbConnection();
    if (connection.isBlobTransferOpen()) {
        title = "Blob error";
        text = "Message '" + key + "': not read, BLOB get/set in progress";
        helpId.clear();
        QYX_TRACE(2, text);
        QYX_TRACE(2, "\tblobSetInProgress: " << connection.getBlobAttrName());
        QYX_TRACE(2, "\tblobGetInProgress: " << connection.getBlobReadAttrName());
        return 1;
    }

    SPtr<NBwClass> object;
    std::int32_t result = 0;
    try {
        result = readFrameworkObject(*session, readKey, object);
    } catch (const NBaException&) {
        result = 0;
    }
    if (result == 2) {
        title.clear();
        text = "Message '" + key + "': not available";
        helpId.clear();
        return 0;
    }
    if (result != 1) {
        title.clear();
        text = "Message '" + key + "': in error";
        helpId.clear();
        return 0;
    }
    session->setStatusInfoObject(object);
    const SPtr<NBwClassData> row = object->getClassData();

    helpId = frameworkText(*row, attrIndex(NFwStatusInfo::helpid));
    const SPtr<NBwData> severityValue = row->getValue(attrIndex(NFwStatusInfo::severity));
    if (severityValue && !severityValue->isNull()) severity = row->getInt32(attrIndex(NFwStatusInfo::severity));
    try {
        title = multilingualText(*session, *row, attrIndex(NFwStatusInfo::title));
        text = multilingualText(*session, *row, attrIndex(NFwStatusInfo::text));
    } catch (const NBaException&) {
        title.clear();
        text = "Message '" + key + "': in (MLTF) error";
        QYX_TRACE(2, text);
        return 0;
    }
    return 1;
}
