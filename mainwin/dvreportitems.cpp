/*
 * Builds the report-item table once at static initialization and finds rows by caption or keyword.
 * MakeReportItems fills each row by its index, so a row's number is its identity both in
 * definition files and in the Item fields that index ReportItems.
 */
#include "dvreportitems.h"

namespace {

std::array<ReportItem, ReportItemCount> MakeReportItems()
{
    std::array<ReportItem, ReportItemCount> items;
    const auto set = [&items](int row, const char *caption, const char *keyword) {
        // Captions and keywords are UTF-8 literals, converted to QString here.
        items[row] = {QString::fromUtf8(caption), QString::fromUtf8(keyword)};
    };
    set(0, "オブジェクト一覧", "OBJECT");
    set(1, "テーブル定義", "TABLE");
    set(2, "ビュー定義", "VIEW");
    set(3, "インデックス定義", "INDEX");
    set(4, "オブジェクトタイプ", "OBJECTTYPE");
    set(5, "連番", "SEQ");
    set(6, "オブジェクト名", "OBJECTNAME");
    set(7, "スキーマ", "SCHEMA");
    set(8, "データベース", "DATABASE");
    set(9, "作成日", "CDATE");
    set(10, "更新日", "UDATE");
    set(11, "コメント", "COMMENT");
    set(12, "テーブル名", "TABLENAME");
    set(13, "格納タイプ", "STORAGETYPE");
    set(14, "表領域名", "STORAGE");
    // Fifteen reserved storage parameters: texts no lookup of a used or an empty text meets.
    for (int row = 15; row <= 29; ++row)
        items[row] = {QStringLiteral("(予約%1)").arg(row), QStringLiteral("RESERVED%1").arg(row)};
    set(30, "参照", "CROSS");
    set(31, "被参照", "COVERCROSS");
    set(32, "ビュー名", "VIEWNAME");
    set(33, "DDL文", "DDL");
    set(34, "インデックス名", "INDEXNAME");
    set(35, "インデックスタイプ", "INDEXTYPE");
    set(36, "カラム名", "COLUMNNAME");
    set(37, "データ型", "DTYPE");
    set(38, "長さ", "LENGTH");
    set(39, "精度", "SCALE");
    set(40, "必須", "NOTNULL");
    set(41, "デフォルト値", "DEFAULT");
    set(42, "主キー", "PK");
    set(43, "制約・索引名", "CONSTNAME");
    set(44, "制約・索引情報", "CONSTVALUE");
    return items;
}

} // namespace

// All 45 rows are set before use; rows 15 to 29 carry placeholder texts such as "(予約15)" and
// "RESERVED15".
const std::array<ReportItem, ReportItemCount> ReportItems = MakeReportItems();

uint8_t FindReportItem(const QString &Text, int Column)
{
    for (int row = 0; row < ReportItemCount; ++row) {
        const ReportItem &item = ReportItems[row];
        // Column 0 compares captions and any other value compares keywords; the comparison is
        // exact and case-sensitive, so "table" does not match "TABLE".
        if ((Column == 0 ? item.Caption : item.Keyword) == Text)
            return uint8_t(row);
    }
    // No match and a match of row 0 both return 0, so a caller cannot tell an unknown text from
    // "OBJECT".
    return 0;
}
