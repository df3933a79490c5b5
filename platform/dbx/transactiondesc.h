// The transaction descriptor passed to every start, commit and rollback of a connection.
#pragma once

#include <cstdint>

enum class TransIsolationLevel { ReadCommitted, RepeatableRead, DirtyRead, Custom };

struct TTransactionDesc
{
    uint32_t transactionId = 0;
    uint32_t globalId = 0;
    TransIsolationLevel isolationLevel = TransIsolationLevel::ReadCommitted;
    uint32_t customIsolation = 0;
};
