#include "odbc/statement_set.h"

#include "odbc/connection.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatm, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmSet, NBaRefCount, 0xFFFF)

NDbStatm::NDbStatm(NDbSessionLink* session_, SQLHDBC hdbc_, NDbStatmSet* statmSet_)
    : hdbc(hdbc_), session(session_), statmSet(statmSet_)
{
    if (statmSet != nullptr && statmSet->getConnection() != nullptr) {
        linkNumber = statmSet->getConnection()->getLinkNumber();
    }
}

NDbStatm::~NDbStatm()
{
    if (statmSet != nullptr && statmSet->getCurrentStatm() == this) statmSet->setCurrentStatm(nullptr);
}

NDbStatmSet::NDbStatmSet(NDbSessionLink* session_, SQLHENV henv_, SQLHDBC hdbc_, NDbClass* connection_)
    : session(session_), henv(henv_), hdbc(hdbc_), connection(connection_)
{
}
