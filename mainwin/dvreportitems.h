// The report-item table: the vocabulary of report definitions. Each row pairs the caption that
// the definition editor shows with the keyword that definition files store; rows 0 to 3 also
// name the definition types. Row numbers are part of the interface.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct ReportItem
{
    QString Caption;
    QString Keyword;
};

inline constexpr int ReportItemCount = 45;

// Rows 0 (object list) .. 44; filled once, read only afterwards.
extern const std::array<ReportItem, ReportItemCount> ReportItems;

// The first row whose caption (Column 0) or keyword (Column 1) equals Text exactly; 0 when no
// row does (the same value as a match of row 0).
uint8_t FindReportItem(const QString &Text, int Column);
