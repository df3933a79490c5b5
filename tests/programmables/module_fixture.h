// An object list window on the sample server with the module editors registered, the message
// boxes answered and recorded, and rules in one line for the catalog reads of module texts,
// parameters and the statements of a compile.
#pragma once

#include "tests/mainwin/objectwindow_fixture.h"

#include "programmables/register_programmables.h"

#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "platform/exceptions.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"

#include <QApplication>
#include <QBuffer>
#include <QRegularExpression>

namespace fixture {

inline QString Escaped(const QString &text)
{
    return QRegularExpression::escape(text);
}

// The object test of the catalog reads: quotename(N'schema') + '.' + quotename(N'name').
inline QString TargetPattern(const QString &schema, const QString &name)
{
    return Escaped(QStringLiteral("object_id(quotename(N'%1') + '.' + quotename(N'%2'))")
                       .arg(schema, name));
}

inline sample::Rule Rows(const QString &pattern, const QList<sample::Column> &columns,
                         const QList<QVariantList> &rows, const QString &database = QString())
{
    sample::Rule rule;
    rule.pattern = pattern;
    rule.database = database;
    sample::Answer answer;
    sample::ResultSet set;
    set.columns = columns;
    set.rows = rows;
    answer.resultSets = {set};
    rule.answers = {answer};
    return rule;
}

inline sample::Rule Error(const QString &pattern, int number, const QString &text, int line)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    sample::Message message;
    message.number = number;
    message.severity = 16;
    message.text = text;
    message.line = line;
    answer.messages = {message};
    rule.answers = {answer};
    return rule;
}

} // namespace fixture

class ModuleTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.UserLowerName = true;
        AppOption.ShowDDL = false;
        AppOption.CloseDDL = true;
        AppOption.SaveBeforeSource = AppOption.SaveAfterSource = false;
        ScriptOption.Drop = false;
        ScriptOption.Database = 0;
        ScriptOption.Schema = 0;
        ScriptOption.NullLine = false;
        ClearObjectWindowTable();
        ClearToolWindowTable();
        RegisterProgrammablesWindows();
        previousAnswerer = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            flags << call.Flags;
            if (closing)
                return IDNO; // changed windows close without a compile
            return answers.isEmpty() ? IDYES : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        closing = true;
        ObjectWindowTest::TearDown();
        SetMessageBoxAnswerer(previousAnswerer);
        ClearObjectWindowTable();
        ClearToolWindowTable();
    }

    // Starts the server at a version and opens an object list window on a database.
    TfrmObject *OpenAt(const QString &version = "9.00.3042.00", const QString &database = "SalesDB")
    {
        config.version = version;
        Start();
        window = Open("sa", "sa", database);
        server->clearRecorded();
        return window;
    }

    // The module's text as sys.sql_modules gives it (server version 9 on).
    void ModuleText(const QString &schema, const QString &name, const QString &text,
                    const QString &database = "SalesDB")
    {
        server->addRule(fixture::Rows(
            QStringLiteral("select definition from sys\\.sql_modules where object_id = ")
                + fixture::TargetPattern(schema, name),
            {{"definition", "nvarchar(max)"}}, {{text}}, database));
    }

    // The module's text as syscomments holds it (before version 9): rows of at most 4000
    // characters, each read in slices of 100.
    void SlicedText(const QString &schema, const QString &name, const QString &text,
                    const QString &database = "SalesDB")
    {
        const QString target = fixture::TargetPattern(schema, name);
        QStringList rows;
        for (qsizetype i = 0; i < text.size(); i += 4000)
            rows << text.mid(i, 4000);
        server->addRule(fixture::Rows(
            QStringLiteral("select max\\(colid\\) from syscomments where id = ") + target + u'$',
            {{"m", "smallint"}}, {{int(rows.size())}}, database));
        for (int c = 1; c <= rows.size(); ++c) {
            const QString row = rows.at(c - 1);
            server->addRule(fixture::Rows(
                QStringLiteral("select datalength\\(text\\) / 2 from syscomments where id = ")
                    + target + QStringLiteral(" and colid = %1$").arg(c),
                {{"l", "int"}}, {{int(row.size())}}, database));
            for (int i = 1; i <= row.size(); i += 100)
                server->addRule(fixture::Rows(
                    QStringLiteral("select substring\\(text, %1, 100\\) from syscomments where id = ")
                            .arg(i)
                        + target + QStringLiteral(" and colid = %1$").arg(c),
                    {{"t", "nvarchar(100)"}}, {{row.mid(i - 1, 100)}}, database));
        }
    }

    // The statements the compile sends besides the script, answered as done.
    void CompileAnswers()
    {
        server->addRule(fixture::Done(QStringLiteral("^\\s*drop (procedure|function|trigger) ")));
        server->addRule(fixture::Done(QStringLiteral("^\\s*CREATE (PROCEDURE|FUNCTION|TRIGGER) ")));
    }

    // The script a script constructor writes (the script options as they are).
    QString Script(uint8_t code, const QString &name, const QString &owner,
                   const QString &newName = {}, const QString &newOwner = {})
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TObjectScriptArgs args;
        args.TypeCode = code;
        args.Database = "SalesDB";
        args.Name = name;
        args.Owner = owner;
        args.NewName = newName;
        args.NewOwner = newOwner;
        args.Stream = &buffer;
        try {
            FindObjectScriptWriter(code)(window, args);
        } catch (const EAbort &) {
        }
        return QString::fromUtf8(buffer.data());
    }

    // The batches sent, without the general statements of the session.
    QStringList Batches() const { return Sent(); }

    static void Process()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    TfrmObject *window = nullptr;
    QStringList boxes;
    QList<unsigned> flags;
    QList<int> answers;
    bool closing = false;
    TMessageBoxAnswerer previousAnswerer;
};
