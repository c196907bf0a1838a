// The statements that move one blob column of one row in pieces: the write
// with a data-at-execution parameter (NDbStatmUpdateBlob) and the read with
// repeated SQLGetData calls (NDbStatmGetBlob). A transfer keeps its
// statement open from its first call to its end. Both work on the table of
// the class that defines the blob attribute.
#pragma once

#include <cstdint>
#include <string>

#include "odbc/single_statements.h"

class NDbStatmUpdateBlob : public NDbSingleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmUpdateBlob)
public:
    using NDbSingleStatm::NDbSingleStatm;
    // Cancels an open write; a failure is traced, never thrown.
    ~NDbStatmUpdateBlob() override;

    // Sends a piece of the blob attribute of the record (a null piece writes
    // NULL and ends the write): 1, or endPut's answer. Throws NDbException.
    std::int32_t execute(NBwClassData& data, NBwKey& key, std::int32_t attrIndex, const void* piece,
                         std::int32_t length);
    // Completes the write (the UPDATE runs unless done is set) and drops
    // the statement: 1. Throws NDbException.
    std::int32_t endPut(NBwClassData& data, NBwKey& key, std::int32_t attrIndex, std::int32_t done);
    // Announces the total size of the write: 1.
    std::int32_t setBlobSize(std::int32_t size);
    std::int32_t getBlobSize() const noexcept { return blobSize; }
    std::int32_t getBytesPut() const noexcept { return bytesPut; }
    void resetBytesPut() noexcept { bytesPut = 0; }
    void resetBytesSent() override { resetBytesPut(); }
    // Ends an open write without writing. Throws NDbException when the
    // cancel or the drop failed.
    void cancel();

    SQLLEN getBlobLengthIndicator() const noexcept { return blobLengthIndicator; }

private:
    NDbODBCDataArray keyBinders;
    SQLLEN blobLengthIndicator = SQL_DATA_AT_EXEC;
    std::int32_t blobToken = 0;
    std::int32_t blobSize = -1;
    std::int32_t bytesPut = 0;
};

class NDbStatmGetBlob : public NDbSingleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmGetBlob)
public:
    using NDbSingleStatm::NDbSingleStatm;
    // Closes an open read; a failure is traced, never thrown.
    ~NDbStatmGetBlob() override;

    // Reads the next piece of the blob attribute of the key's row into the
    // buffer (room for the attribute's chunk size): 1 a piece, possibly
    // empty, with its length and whether it is the last one and the blob
    // NULL; 2 no row (last and null set). Throws NDbException.
    std::int32_t execute(NBwClassData& data, NBwKey& key, std::int32_t attrIndex, void* buffer, std::int32_t& last,
                         std::int32_t& null, std::int32_t& length);
    // Ends an open read. Throws NDbException when the drop failed.
    void close();
    // 1 when the stored blob is NULL, 0 otherwise (also while a read is
    // open); a missing row raises 10032.
    std::int32_t isNull(NBwClassData& data, NBwKey& key, std::int32_t attrIndex);

private:
    NDbODBCDataArray keyBinders;
    std::int32_t chunkOverride = 0;  // the null probe reads one byte
};
