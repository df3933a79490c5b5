#pragma once
// One client connection: PRELOGIN, LOGIN7, then language batches, RPC requests and attentions
// until the client leaves.

#include "datastore.h"
#include "packetwriter.h"
#include "serverstate.h"
#include "tdstypes.h"

#include <memory>

namespace sample {

class Session
{
public:
    Session(SampleServer::Impl &server, int fd, int spid);
    void run(); // returns when the connection ends

    // What a response is made of, in order. Every statement ends with a DONE of its own.
    struct Event
    {
        enum Kind { Tokens, Msg, Results, Count } kind = Tokens;
        QByteArray tokens; // pre-encoded tokens (ENVCHANGE, INFO) that need no DONE
        Message message;
        ResultSet resultSet;
        qint64 count = 0;
    };
    struct Param
    {
        QString name;
        std::uint8_t status = 0; // 0x01: output
        TypeInfo type;
        QVariant value;
        QByteArray raw;
    };
    // The tail of a procedure call: return status, output values, DONEPROC.
    struct ProcTail
    {
        int returnStatus = 0;
        const QList<Param> *params = nullptr;
        QList<QPair<QString, QVariant>> outputs;
    };

private:
    // transport
    bool fill(bool block);
    void readPacket(std::uint8_t &type, std::uint8_t &status, QByteArray &body);
    bool readMessage(std::uint8_t &type, QByteArray &payload);
    bool takeAttention();      // consumes a pending attention packet, without blocking
    bool waitOrCancel(int ms); // true when an attention came during the wait

    // protocol
    void answerPrelogin();
    bool answerLogin(const QByteArray &payload);
    void answerBatch(const QByteArray &payload);
    void answerRpc(const QByteArray &payload);
    void answerAttention();
    // INSERT BULK and the bulk load that follows it (sessionbulk.cpp).
    // True when the statement is an INSERT BULK. Unless a rule answered it (`answered`), the
    // server answers it: the target must be a table of the store. Without an error in the
    // answer, the next bulk load goes to that target.
    bool insertBulk(const QString &statement, QList<Event> &events, bool answered);
    void answerBulkLoad(const QByteArray &payload);
    qsizetype skipAllHeaders(Reader &in) const;

    // responses
    bool emitEvents(const QList<Event> &events, const ProcTail *tail, bool lastInMessage);
    bool writeResultSet(const ResultSet &rs, qint64 &rows);
    void writeDone(std::uint8_t token, std::uint16_t status, std::uint16_t curCmd, quint64 count);
    void writeMessage(const Message &m);
    void sendAttentionAck();
    QByteArray envChange(std::uint8_t type, const QString &newValue, const QString &oldValue) const;
    QByteArray envChangeBytes(std::uint8_t type, const QByteArray &newValue,
                              const QByteArray &oldValue) const;
    QByteArray infoToken(const Message &m) const;
    QList<Event> answerEvents(const Answer &answer) const;
    Event error(int number, int severity, int state, const QString &text) const;

    // built-in statements (sessionbuiltins.cpp)
    bool switchDatabase(const QString &name, QList<Event> &events);
    qsizetype leadingUse(const QString &text, QList<Event> &events, bool &failed);
    bool builtins(const QString &text, QList<Event> &events);
    bool builtinSelect(const QString &items, QList<Event> &events);
    QVariant serverProperty(const QString &name, bool &known) const;
    QString versionText() const;
    // The session's connection to the embedded store; null while the server has none.
    StoreSession *storeSession();
    void runStoreStatement(const QString &statement, QList<Event> &events);
    // True when the batch is a DROP TABLE of a table that a statement created in the store
    // (it is run there before any rule is asked).
    bool dropsCreatedTable(const QString &text) const;
    bool endTransaction(bool commit, const QString &name, QList<Event> &events);

    SampleServer::Impl &server_;
    int fd_;
    int spid_;
    QByteArray in_;
    bool peerClosed_ = false;
    PacketWriter out_;
    bool cancelled_ = false;
    bool ignoreCancel_ = false; // Config::ignoreCancel as the request began

    // session state
    quint32 tdsVersion_ = 0x74000004;
    QString user_;
    QString hostName_;
    QString appName_;
    QString database_;
    int tranCount_ = 0;
    quint64 tranId_ = 0;
    qint64 textSize_ = 4096;
    bool fmtOnly_ = false;      // SET FMTONLY ON: result sets without rows
    bool showplanAll_ = false;  // SET SHOWPLAN_ALL ON: plans instead of results
    QStringList savepoints_;    // SAVE TRANSACTION names of the open transaction
    QString tranName_;          // BEGIN TRANSACTION name of the outermost level
    bool batchStopped_ = false; // an error ended the rest of the batch
    std::unique_ptr<StoreSession> store_;
    // The target of the last INSERT BULK that succeeded, as written ("[db].[dbo].[t]"); the
    // bulk load that follows goes there. Empty: no bulk load is expected.
    QString bulkTarget_;
    QStringList bulkTargetParts_;
    bool bulkKeepIdentity_ = false; // WITH (KEEP_IDENTITY): identity values are taken as sent
};

} // namespace sample
