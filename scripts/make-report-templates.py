#!/usr/bin/python3
"""Writes the report definitions that come with dvs and their template workbooks into
resources/xlsdef/ (the program lays them into the user's data folder at its first start).

Run it after changing a layout; it needs python3-openpyxl. The definitions place the items in
the cells the templates prepare:

  オブジェクト一覧  (OBJECT)  dvobject.xlsx  one sheet per type, database and owner
  テーブル定義書    (TABLE)   dvtable.xlsx   one sheet per table in one workbook
  ビュー定義書      (VIEW)    dvview.xlsx    one workbook per view
"""
import os
import sys
from xml.sax.saxutils import quoteattr

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "xlsdef")

THIN = Side(style="thin", color="808080")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
TITLE_FILL = PatternFill("solid", fgColor="DCE6F1")
LABEL_FILL = PatternFill("solid", fgColor="F2F2F2")
FONT = "MS PGothic"


def sheet_with_title(title, widths):
    book = Workbook()
    ws = book.active
    ws.title = "Sheet1"
    ws["A1"] = title
    ws["A1"].font = Font(name=FONT, size=14, bold=True)
    for letter, width in widths.items():
        ws.column_dimensions[letter].width = width
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.page_setup.fitToHeight = 0
    return book, ws


def label(ws, cell, text):
    ws[cell] = text
    ws[cell].font = Font(name=FONT, size=10, bold=True)
    ws[cell].fill = LABEL_FILL
    ws[cell].border = BOX


def value_cell(ws, cell, merge_to=None):
    ws[cell].font = Font(name=FONT, size=10)
    ws[cell].border = BOX
    if merge_to:
        ws.merge_cells(f"{cell}:{merge_to}")
        for row in ws[f"{cell}:{merge_to}"]:
            for c in row:
                c.border = BOX


def titles(ws, row, texts):
    for i, text in enumerate(texts):
        c = ws.cell(row=row, column=i + 1, value=text)
        c.font = Font(name=FONT, size=10, bold=True)
        c.fill = TITLE_FILL
        c.border = BOX
        c.alignment = Alignment(horizontal="center", vertical="center")
    ws.print_title_rows = f"{row}:{row}"


def body(ws, top, count, formats):
    """formats: per column (1-based) a dict of number format / alignment."""
    for r in range(top, top + count):
        for col, style in formats.items():
            c = ws.cell(row=r, column=col)
            c.font = Font(name=FONT, size=10)
            c.border = BOX
            if "fmt" in style:
                c.number_format = style["fmt"]
            if "align" in style:
                c.alignment = Alignment(horizontal=style["align"], vertical="top",
                                        wrap_text=style.get("wrap", False))
            else:
                c.alignment = Alignment(vertical="top", wrap_text=style.get("wrap", False))


def definition(path, xlsfile, top, count, output, kind, header, body_items, body2=()):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<DVDOC DVDOC-VERSION="2">',
             f'    <XLSDEF XLSFILE={quoteattr(xlsfile)} BODYTOP="{top}" BODYCOUNT="{count}" '
             f'OUTPUTTYPE="{output}" TYPE="{kind}">']
    for tag, items in (("HEADER", header), ("BODY", body_items), ("BODY2", body2)):
        for name, row, col in items:
            lines.append(f'        <{tag} NAME="{name}" ROW="{row}" COL="{col}"/>')
    lines += ["    </XLSDEF>", "</DVDOC>", ""]
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


def object_list():
    top, count = 5, 30
    book, ws = sheet_with_title("オブジェクト一覧", {"A": 6, "B": 32, "C": 14, "D": 12,
                                                     "E": 12, "F": 44})
    label(ws, "A2", "種類")
    value_cell(ws, "B2")
    label(ws, "C2", "データベース")
    value_cell(ws, "D2")
    label(ws, "E2", "スキーマ")
    value_cell(ws, "F2")
    titles(ws, 4, ["No.", "オブジェクト名", "スキーマ", "作成日", "更新日", "コメント"])
    body(ws, top, count, {1: {"align": "right"}, 2: {}, 3: {}, 4: {"fmt": "yyyy/mm/dd"},
                          5: {"fmt": "yyyy/mm/dd"}, 6: {"wrap": True}})
    book.save(os.path.join(OUT, "dvobject.xlsx"))
    definition(os.path.join(OUT, "オブジェクト一覧.def"), "dvobject.xlsx", top, count, 0, "OBJECT",
               [("OBJECTTYPE", 2, 2), ("DATABASE", 2, 4), ("SCHEMA", 2, 6)],
               [("SEQ", 1, 1), ("OBJECTNAME", 1, 2), ("SCHEMA", 1, 3), ("CDATE", 1, 4),
                ("UDATE", 1, 5), ("COMMENT", 1, 6)])


def table_document():
    top, count = 7, 40
    book, ws = sheet_with_title("テーブル定義書", {"A": 5, "B": 24, "C": 16, "D": 7, "E": 7,
                                                  "F": 6, "G": 18, "H": 7, "I": 40})
    label(ws, "A2", "データベース")
    value_cell(ws, "B2", "C2")
    label(ws, "D2", "スキーマ")
    value_cell(ws, "E2", "G2")
    label(ws, "A3", "テーブル名")
    value_cell(ws, "B3", "C3")
    label(ws, "D3", "表領域名")
    value_cell(ws, "E3", "G3")
    label(ws, "A4", "コメント")
    value_cell(ws, "B4", "I4")
    titles(ws, 6, ["No.", "カラム名", "データ型", "長さ", "精度", "必須", "デフォルト値",
                   "主キー", "コメント"])
    body(ws, top, count, {1: {"align": "right"}, 2: {}, 3: {}, 4: {"align": "right"},
                          5: {"align": "right"}, 6: {"align": "center"}, 7: {},
                          8: {"align": "center"}, 9: {"wrap": True}})
    book.save(os.path.join(OUT, "dvtable.xlsx"))
    definition(os.path.join(OUT, "テーブル定義書.def"), "dvtable.xlsx", top, count, 1, "TABLE",
               [("DATABASE", 2, 2), ("SCHEMA", 2, 5), ("TABLENAME", 3, 2), ("STORAGE", 3, 5),
                ("COMMENT", 4, 2)],
               [("SEQ", 1, 1), ("COLUMNNAME", 1, 2), ("DTYPE", 1, 3), ("LENGTH", 1, 4),
                ("SCALE", 1, 5), ("NOTNULL", 1, 6), ("DEFAULT", 1, 7), ("PK", 1, 8),
                ("COMMENT", 1, 9)],
               [("SEQ", 1, 1), ("CONSTNAME", 1, 2), ("CONSTVALUE", 1, 3)])


def view_document():
    top, count = 7, 40
    book, ws = sheet_with_title("ビュー定義書", {"A": 5, "B": 24, "C": 16, "D": 7, "E": 7,
                                                "F": 6, "G": 40})
    label(ws, "A2", "データベース")
    value_cell(ws, "B2", "C2")
    label(ws, "D2", "スキーマ")
    value_cell(ws, "E2", "G2")
    label(ws, "A3", "ビュー名")
    value_cell(ws, "B3", "C3")
    label(ws, "A4", "コメント")
    value_cell(ws, "B4", "G4")
    titles(ws, 6, ["No.", "カラム名", "データ型", "長さ", "精度", "必須", "コメント"])
    body(ws, top, count, {1: {"align": "right"}, 2: {}, 3: {}, 4: {"align": "right"},
                          5: {"align": "right"}, 6: {"align": "center"}, 7: {"wrap": True}})
    book.save(os.path.join(OUT, "dvview.xlsx"))
    definition(os.path.join(OUT, "ビュー定義書.def"), "dvview.xlsx", top, count, 0, "VIEW",
               [("DATABASE", 2, 2), ("SCHEMA", 2, 5), ("VIEWNAME", 3, 2), ("COMMENT", 4, 2)],
               [("SEQ", 1, 1), ("COLUMNNAME", 1, 2), ("DTYPE", 1, 3), ("LENGTH", 1, 4),
                ("SCALE", 1, 5), ("NOTNULL", 1, 6), ("COMMENT", 1, 7)])


def main():
    os.makedirs(OUT, exist_ok=True)
    object_list()
    table_document()
    view_document()
    print("written:", ", ".join(sorted(os.listdir(OUT))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
