/*
 * Tests the tables that link numeric object-type codes, their names, and the letter codes of the
 * catalog's type column. Several codes share a name, such as 1, 116 and 118 for DATABASE. Code 255
 * stands for no match and has an empty name. The reverse lookups do not always invert the forward
 * ones: LOGIN names both 119 and 120 but maps back only to 120.
 */
#include "core/dvobjtype.h"

#include <gtest/gtest.h>

TEST(ObjectTypes, NamesOfCodes)
{
    const std::pair<int, const char *> cases[] = {
        {1, "DATABASE"},
        {116, "DATABASE"},
        {118, "DATABASE"},
        {2, "USER"},
        {3, "USER"},
        {4, "SCHEMA"},
        {125, "SCHEMA"},
        {126, "SCHEMA"},
        {45, "TABLE"},
        {46, "INDEX"},
        {47, "VIEW"},
        {51, "PROCEDURE"},
        {52, "FUNCTION"},
        {57, "TRIGGER"},
        {60, "SYNONYM"},
        {66, "CONSTRAINT"},
        {68, "ROLE"},
        {69, "FILEGROUP"},
        {71, "FILE"},
        {73, "TABLE PARTITION"},
        {74, "INDEX PARTITION"},
        {97, "JOB"},
        {117, "SCHEDULE"},
        {119, "LOGIN"},
        {120, "LOGIN"},
        {255, ""},
        {0, ""},
        {5, ""},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(ObjectTypeName(TObjectTypeCode(code)), QString(name)) << code;
}

// The name is upper-cased but not trimmed, so " TABLE" misses. FILEGROUP and FILE have codes with
// names but no way back, so they give 255.
TEST(ObjectTypes, CodesOfNamesAreUpperCasedButNotTrimmed)
{
    const std::pair<const char *, int> cases[] = {
        {"table", 45},      {"TABLE PARTITION", 73},
        {"Index", 46},      {"INDEX PARTITION", 74},
        {"VIEW", 47},       {"PROCEDURE", 51},
        {"FUNCTION", 52},   {"TRIGGER", 57},
        {"SYNONYM", 60},    {"CONSTRAINT", 66},
        {"USER", 2},        {"ROLE", 68},
        {"DATABASE", 1},    {"JOB", 97},
        {"SCHEDULE", 117},  {"LOGIN", 120},
        {"SCHEMA", 4},      {" TABLE", 255},
        {"FILEGROUP", 255}, {"FILE", 255},
        {"", 255},
    };
    for (const auto &[name, code] : cases)
        EXPECT_EQ(ObjectTypeOfName(name), code) << name;
}

// Letters are trimmed and upper-cased first. Some letters, such as PC, FS, TA and SQ, get a name
// but no code, so they give 255 together with a non-empty name.
TEST(ObjectTypes, CatalogLettersAreUpperCasedAndTrimmed)
{
    struct Case
    {
        const char *letters;
        int code;
        const char *name;
    };
    const Case cases[] = {
        {"U", 45, "TABLE"},       {" s ", 45, "TABLE"},
        {"V", 47, "VIEW"},        {"ix", 46, "INDEX"},
        {"PK", 66, "CONSTRAINT"}, {"F", 66, "CONSTRAINT"},
        {"C", 66, "CONSTRAINT"},  {"D", 66, "CONSTRAINT"},
        {"UQ", 66, "CONSTRAINT"}, {"K", 255, ""},
        {"P", 51, "PROCEDURE"},   {"RF", 51, "PROCEDURE"},
        {"X", 51, "PROCEDURE"},   {"PC", 255, "PROCEDURE"},
        {"FN", 52, "FUNCTION"},   {"IF", 52, "FUNCTION"},
        {"TF", 52, "FUNCTION"},   {"FS", 255, "FUNCTION"},
        {"FT", 255, "FUNCTION"},  {"TR", 57, "TRIGGER"},
        {"TA", 255, "TRIGGER"},   {"SN", 60, "SYNONYM"},
        {"SQ", 255, "QUEUE"},     {"IT", 255, "INNER TABLE"},
        {"R", 255, "RULE"},       {"", 255, ""},
        {"ZZ", 255, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ObjectTypeOfXType(c.letters), c.code) << c.letters;
        EXPECT_EQ(ObjectTypeNameOfXType(c.letters), QString(c.name)) << c.letters;
    }
}

// K maps forward to 255, yet it is still listed among the letters of the constraint code 66.
TEST(ObjectTypes, CatalogLettersOfCodes)
{
    const std::pair<int, QStringList> cases[] = {
        {45, {"U", "S"}},
        {47, {"V"}},
        {46, {"IX"}},
        {66, {"K", "PK", "F", "C", "D", "UQ"}},
        {51, {"P", "RF", "X"}},
        {52, {"FN", "IF", "TF"}},
        {57, {"TR"}},
        {60, {"SN"}},
        {1, {}},
        {255, {}},
    };
    for (const auto &[code, letters] : cases) {
        // The list starts non-empty to show that the call replaces its contents instead of
        // appending; codes without letters leave it empty.
        QStringList list{"left over"};
        XTypesOfObjectType(TObjectTypeCode(code), list);
        EXPECT_EQ(list, letters) << code;
    }
}
