/*
 * Builds the exception that carries a database failure's code and throw position.
 */
#include "odbc/db_exception.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbException, NBaException, 0xFFFF)

NDbException::NDbException(std::int32_t code_, std::string_view file_, std::int32_t line_)
    : NBaException(1, std::string(), 0), code(code_), file(file_), line(line_)
{
}
