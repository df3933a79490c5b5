// The process's date and time formats: set once at start from the options DateFormat and
// TimeFormat; every date and time the program formats or parses follows them. The texts keep
// the notation the options store.
#pragma once

#include <QString>

extern QString ShortDateFormat;
extern QString LongDateFormat;
extern QString ShortTimeFormat;
extern QString LongTimeFormat;

// Short and long date formats := dateFormat; short and long time formats := timeFormat.
void SetDateTimeFormats(const QString &dateFormat, const QString &timeFormat);
