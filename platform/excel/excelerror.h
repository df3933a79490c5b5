// The failure of a workbook call: a file that cannot be read or written, a sheet name that is
// refused, a position outside the sheet. The message is the user's text.
#pragma once

#include "platform/exceptions.h"

namespace excel {

class EWorkbookError : public Exception
{
public:
    explicit EWorkbookError(QString message)
        : Exception(std::move(message))
    {}
};

} // namespace excel
