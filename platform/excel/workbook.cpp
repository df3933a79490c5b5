/*
 * Keeps a workbook's sheets as owned objects in display order, with a pointer to the active one
 * that each insert or delete updates. Lookups and the duplicate check in the one name validator
 * ignore case. Copying a sheet duplicates the kept package parts its relationships lead to under
 * unused part names, shares pictures and drops tables. It then clones the defined names scoped to
 * the source so they point at the copy. Renaming and deleting rewrite the formula text of defined
 * names and of every sheet through renameReferences, and reading and writing the package is left
 * to XlsxPackage.
 */
#include "platform/excel/workbook.h"

#include "platform/excel/formula.h"
#include "platform/excel/xlsxpackage.h"

#include <functional>

namespace excel {

// The one new sheet is made active at once, so activeSheet() always has a sheet to return.
Workbook::Workbook()
{
    m_sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(*this, QStringLiteral("Sheet1"))));
    m_active = m_sheets.front().get();
}

Workbook::Workbook(const QString &path)
{
    XlsxPackage::read(*this, path);
    m_path = path;
}

Workbook::~Workbook() = default;

Worksheet &Workbook::sheet(int index) const
{
    // The index counts from 0 but the message counts from 1: index 3 is reported as sheet number
    // 4.
    if (index < 0 || index >= sheetCount())
        throw EWorkbookError(QStringLiteral("シート番号 %1 のシートはありません。").arg(index + 1));
    return *m_sheets[size_t(index)];
}

Worksheet &Workbook::sheet(const QString &name) const
{
    Worksheet *found = findSheet(name);
    if (!found)
        throw EWorkbookError(QStringLiteral("シート「%1」が見つかりません。").arg(name));
    return *found;
}

// Unlike sheet(name), a missing name gives null rather than an exception, so callers can test for
// a name being taken.
Worksheet *Workbook::findSheet(const QString &name) const
{
    for (const auto &s : m_sheets) {
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    }
    return nullptr;
}

// Compares addresses, not names, so a sheet of another workbook gives -1 even when its name
// matches; the public methods use -1 to refuse foreign sheets.
int Workbook::indexOf(const Worksheet &sheet) const
{
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].get() == &sheet)
            return int(i);
    }
    return -1;
}

void Workbook::setActiveSheet(Worksheet &sheet)
{
    if (indexOf(sheet) < 0)
        throw EWorkbookError(
            QStringLiteral("シート「%1」はこのブックのシートではありません。").arg(sheet.name()));
    m_active = &sheet;
}

// The checks run in this order, so only the first failing rule is reported. `renamed` is left out
// of the duplicate test, so a sheet may take its own name again or a case variant of it, such as
// "data" for "Data".
QString Workbook::checkSheetName(const QString &name, const Worksheet *renamed) const
{
    if (name.isEmpty())
        return QStringLiteral("シート名が空です。");
    // Length is counted in UTF-16 units: 31 passes, 32 is refused.
    if (name.size() > 31)
        return QStringLiteral("シート名「%1」が 31 文字を超えています。").arg(name);
    for (QChar c : QStringView(u":\\/?*[]")) {
        if (name.contains(c))
            return QStringLiteral(
                       "シート名「%1」に使用できない文字 (: \\ / ? * [ ]) が含まれています。")
                .arg(name);
    }
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return QStringLiteral("シート名「%1」の先頭と末尾にはアポストロフィ (') を使用できません。")
            .arg(name);
    if (name.compare(u"History", Qt::CaseInsensitive) == 0)
        return QStringLiteral("シート名「%1」は予約されているため使用できません。").arg(name);
    for (const auto &s : m_sheets) {
        if (s.get() != renamed && s->name().compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("シート名「%1」はすでに使われています。").arg(name);
    }
    return QString();
}

Worksheet &Workbook::addSheet(const QString &name)
{
    QString chosen = name;
    // The isEmpty test makes the first pass run. With "Sheet1" and "Sheet3" present, "Sheet1" is
    // taken and the loop stops at "Sheet2".
    if (chosen.isEmpty()) {
        for (int n = 1; chosen.isEmpty() || findSheet(chosen); ++n)
            chosen = QStringLiteral("Sheet%1").arg(n);
    }
    // Generated and given names go through the same rules, so a given name can still be refused
    // here.
    const QString refusal = checkSheetName(chosen, nullptr);
    if (!refusal.isEmpty())
        throw EWorkbookError(refusal);
    auto sheet = std::unique_ptr<Worksheet>(new Worksheet(*this, chosen));
    Worksheet *added = sheet.get();
    // Relies on m_active being one of m_sheets. The new sheet takes the active sheet's index, so
    // it lands just before it and the old active sheet moves one to the right.
    m_sheets.insert(m_sheets.begin() + indexOf(*m_active), std::move(sheet));
    m_active = added;
    return *added;
}

// The base is cut so the candidate stays within 31 characters: with " (2)" the source keeps its
// first 27. "Data" gives "Data (2)", or "Data (3)" if that is taken; an existing suffix is not
// stripped, so "Data (2)" gives "Data (2) (2)".
QString Workbook::copyName(const QString &name) const
{
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        const QString candidate = name.left(31 - suffix.size()) + suffix;
        if (!findSheet(candidate))
            return candidate;
    }
}

// For "xl/drawings/drawing1.xml" the extension is ".xml" and the stem loses its trailing digits to
// "xl/drawings/drawing". It then tries drawing1.xml, drawing2.xml and so on until a name is not
// among the kept parts.
QString Workbook::freePartName(const QString &like) const
{
    const qsizetype slash = like.lastIndexOf(u'/');
    qsizetype dot = like.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder name, so the part is treated as having no
    // extension.
    if (dot <= slash)
        dot = like.size();
    const QString extension = like.mid(dot);
    QString stem = like.left(dot);
    // Stopping at slash + 2 keeps at least one character of the file name, even when the whole
    // name is digits.
    while (stem.size() > slash + 2 && stem.back().isDigit())
        stem.chop(1);
    for (int n = 1;; ++n) {
        const QString candidate = stem + QString::number(n) + extension;
        if (!m_kept.parts.count(candidate))
            return candidate;
    }
}

// Copies a part recursively along with the internal parts its relationships lead to. `copied` maps
// each original to its new name for this call, so a part reached twice is copied once.
QString Workbook::copyPart(const QString &name)
{
    std::map<QString, QString> copied;
    std::function<QString(const QString &)> copy = [&](const QString &part) -> QString {
        auto it = m_kept.parts.find(part);
        if (it == m_kept.parts.end())
            return part; // not a kept part: the copy refers to the same one
        if (auto done = copied.find(part); done != copied.end())
            return done->second;
        const QString target = freePartName(part);
        // Recorded before recursing, so a relationship that leads back to this part resolves to
        // the new name instead of recursing forever.
        copied.emplace(part, target);
        const Part original = it->second;
        m_kept.parts.emplace(target, original);
        // The part's relationships live in a separate part. The copy gets its own relationships
        // part, whose targets are rewritten to the copied parts.
        const QString rels = package::relationshipsPart(part);
        auto r = m_kept.parts.find(rels);
        if (r != m_kept.parts.end()) {
            std::vector<Relationship> list = package::readRelationships(r->second.data, part);
            for (Relationship &rel : list) {
                // External targets and pictures keep pointing at the originals, so pictures are
                // shared between source and copy.
                if (!rel.external && package::typeName(rel.type) != u"image")
                    rel.target = copy(rel.target);
            }
            m_kept.parts[package::relationshipsPart(target)]
                = Part{package::writeRelationships(list), QString()};
        }
        return target;
    };
    return copy(name);
}

Worksheet &Workbook::copySheet(const Worksheet &source, const Worksheet *before)
{
    // Both the source and `before` must be sheets of this workbook.
    if (indexOf(source) < 0 || (before && indexOf(*before) < 0))
        throw EWorkbookError(QStringLiteral("複写するシートがこのブックにありません。"));
    const QString name = copyName(source.name());
    auto sheet = std::unique_ptr<Worksheet>(new Worksheet(*this, source, name));
    Worksheet *copy = sheet.get();
    copy->m_state.clear();
    // The copy gets its own drawings, comments and print settings; tables and pivot tables
    // stay with the source, as their names are unique in a workbook.
    std::vector<Relationship> relationships;
    bool tablesDropped = false;
    // Each relationship is taken by value, so the source's list stays untouched while the copy's
    // targets are replaced.
    for (Relationship rel : source.m_kept.relationships) {
        if (!rel.external) {
            const QStringView type = package::typeName(rel.type);
            if (type == u"table" || type == u"pivotTable" || type == u"queryTable") {
                tablesDropped = true;
                continue;
            }
            if (type != u"image")
                rel.target = copyPart(rel.target);
        }
        relationships.push_back(rel);
    }
    copy->m_kept.relationships = std::move(relationships);
    // Once table relationships are dropped, the tableParts element that refers to them goes too.
    // It is matched with or without a namespace prefix.
    if (tablesDropped) {
        std::erase_if(copy->m_kept.elements, [](const std::pair<int, QString> &e) {
            return e.second.startsWith(u"<tableParts") || e.second.contains(u":tableParts");
        });
    }
    // A null `before` appends the copy at the end.
    const auto at = before ? m_sheets.begin() + indexOf(*before) : m_sheets.end();
    m_sheets.insert(at, std::move(sheet));
    m_active = copy;

    // Defined names scoped to the source are duplicated for the copy. References that name the
    // source sheet are pointed at the copy, so its print area and print titles cover its own
    // cells.
    FormulaEdit edit;
    edit.sheet = [&](QStringView s) -> std::optional<QString> {
        if (s.compare(source.name(), Qt::CaseInsensitive) == 0)
            return sheetPrefix(name);
        return std::nullopt;
    };
    // The count is taken first because the loop appends to the same vector; the new entries must
    // not be visited again.
    const size_t count = m_names.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_names[i].sheet != &source)
            continue;
        DefinedName d = m_names[i];
        d.sheet = copy;
        d.text = editFormula(d.text, edit);
        m_names.push_back(d);
    }
    return *copy;
}

// A null newName means the sheet is gone, and references to it become "#REF!". The sheet name is
// matched regardless of case, in defined names and in the formulas of every sheet.
void Workbook::renameReferences(const QString &oldName, const std::optional<QString> &newName)
{
    FormulaEdit edit;
    edit.sheet = [&](QStringView s) -> std::optional<QString> {
        if (s.compare(oldName, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return newName ? sheetPrefix(*newName) : QStringLiteral("#REF!");
    };
    for (DefinedName &d : m_names)
        d.text = editFormula(d.text, edit);
    for (auto &s : m_sheets)
        s->editFormulas(edit);
}

void Workbook::deleteSheet(Worksheet &sheet)
{
    const int index = indexOf(sheet);
    if (index < 0)
        throw EWorkbookError(QStringLiteral("削除するシートがこのブックにありません。"));
    // A hidden sheet can always be deleted. A visible one only when another visible sheet remains.
    int visible = 0;
    for (const auto &s : m_sheets)
        visible += !s->isHidden();
    if (!sheet.isHidden() && visible <= 1)
        throw EWorkbookError(
            QStringLiteral("ブックには表示されたシートが少なくとも 1 枚必要です。"));
    // These names point at the sheet, so they are removed before the sheet is destroyed.
    std::erase_if(m_names, [&](const DefinedName &d) { return d.sheet == &sheet; });
    const QString name = sheet.name();
    // Moved into `gone` so the sheet object, and the `sheet` reference, stay alive until the
    // method returns.
    std::unique_ptr<Worksheet> gone = std::move(m_sheets[size_t(index)]);
    m_sheets.erase(m_sheets.begin() + index);
    // Runs after the erase, so only the remaining sheets' formulas are rewritten.
    renameReferences(name, std::nullopt);
    // The new active sheet is the first visible one at or after the deleted index, else the
    // nearest visible one before it. For A, B, C, D with D hidden, deleting an active C picks B.
    if (m_active == gone.get()) {
        const int start = std::min(index, sheetCount() - 1);
        int next = -1;
        for (int i = start; i < sheetCount() && next < 0; ++i)
            next = m_sheets[size_t(i)]->isHidden() ? -1 : i;
        for (int i = start - 1; i >= 0 && next < 0; --i)
            next = m_sheets[size_t(i)]->isHidden() ? -1 : i;
        m_active = m_sheets[size_t(next < 0 ? start : next)].get();
    }
}

void Workbook::save()
{
    if (m_path.isEmpty())
        throw EWorkbookError(QStringLiteral("ブックの保存先が決まっていません。"));
    saveAs(m_path);
}

// m_path changes only after write returns, so a failed write keeps the old file name.
void Workbook::saveAs(const QString &path)
{
    XlsxPackage::write(*this, path);
    m_path = path;
}

} // namespace excel
