/*
 * Stores the process-wide formats; short and long variants always get the same text.
 */
#include "dvdatetimeformat.h"

QString ShortDateFormat;
QString LongDateFormat;
QString ShortTimeFormat;
QString LongTimeFormat;

void SetDateTimeFormats(const QString &dateFormat, const QString &timeFormat)
{
    ShortDateFormat = dateFormat;
    LongDateFormat = dateFormat;
    ShortTimeFormat = timeFormat;
    LongTimeFormat = timeFormat;
}
