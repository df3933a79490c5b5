/*
 * Encodes and decodes the little-endian byte stream. Sink writes into the window cur_..end_ and
 * calls the subclass's overflow() when that window is full. ByteSink backs the window with a
 * doubling vector and copies out the written part in data(). Reader walks a borrowed QByteArray,
 * and every read passes one bounds check that throws ProtocolError, so a short message becomes
 * that exception rather than a read past the end.
 */
#pragma once
// Byte-level output (a sink with a fast inline path and an overflow hook) and input (a bounded
// reader) for the little-endian TDS token stream.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the TDS encoders copy host integers as they are");

namespace sample {

// A malformed request: the session answers by closing the connection.
struct ProtocolError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class Sink
{
public:
    virtual ~Sink() = default;

    // overflow() must leave at least one free byte, because the byte is stored right after it
    // without a second check.
    void u8(std::uint8_t v)
    {
        if (cur_ == end_)
            overflow();
        *cur_++ = v;
    }
    void u16(std::uint16_t v) { put(&v, 2); }
    void u32(std::uint32_t v) { put(&v, 4); }
    void u64(std::uint64_t v) { put(&v, 8); }
    void bytes(const void *p, std::size_t n) { put(p, n); }
    void bytes(const QByteArray &b) { put(b.constData(), std::size_t(b.size())); }
    // UTF-16LE characters without a length.
    void ucs2(const QString &s) { put(s.utf16(), std::size_t(s.size()) * 2); }
    // B_VARCHAR: a one-byte character count, then UTF-16LE (cut at 255 characters).
    void bVarchar(const QString &s)
    {
        // The count is in UTF-16 code units, so a character outside the BMP counts as two; 300
        // units are written as a count of 255 followed by the first 255 units.
        const QString t = s.left(255);
        u8(std::uint8_t(t.size()));
        ucs2(t);
    }
    // US_VARCHAR: a two-byte character count, then UTF-16LE.
    void usVarchar(const QString &s)
    {
        const QString t = s.left(65535);
        u16(std::uint16_t(t.size()));
        ucs2(t);
    }

protected:
    // Makes room after cur_ == end_.
    virtual void overflow() = 0;
    // Free space is end_ - cur_; a subclass owns the memory and moves both pointers in overflow().
    std::uint8_t *cur_ = nullptr;
    std::uint8_t *end_ = nullptr;

private:
    // The whole value goes in one memcpy when it fits; otherwise it is copied in pieces, and the
    // window is refilled each time it fills. With 4 bytes free, an 8-byte value copies 4, calls
    // overflow(), then copies the other 4.
    void put(const void *p, std::size_t n)
    {
        const auto *src = static_cast<const std::uint8_t *>(p);
        if (std::size_t(end_ - cur_) >= n) {
            std::memcpy(cur_, src, n);
            cur_ += n;
            return;
        }
        while (n > 0) {
            if (cur_ == end_)
                overflow();
            const std::size_t k = std::min(n, std::size_t(end_ - cur_));
            std::memcpy(cur_, src, k);
            cur_ += k;
            src += k;
            n -= k;
        }
    }
};

// A sink into memory, for tokens that carry their own length.
class ByteSink : public Sink
{
public:
    ByteSink() { grow(256); }
    QByteArray data() const
    {
        return QByteArray(reinterpret_cast<const char *>(buf_.data()), qsizetype(size()));
    }
    std::size_t size() const { return std::size_t(cur_ - buf_.data()); }

protected:
    // Doubles the buffer: 256, 512, 1024 bytes and so on.
    void overflow() override { grow(buf_.size() * 2); }

private:
    void grow(std::size_t n)
    {
        // The used count is taken before resize, which may move the buffer; cur_ and end_ are then
        // rebased onto the new memory.
        const std::size_t used = buf_.empty() ? 0 : size();
        buf_.resize(n);
        cur_ = buf_.data() + used;
        end_ = buf_.data() + buf_.size();
    }
    std::vector<std::uint8_t> buf_;
};

class Reader
{
public:
    // Only a reference to data is kept, so the QByteArray must outlive the Reader.
    Reader(const QByteArray &data, qsizetype pos = 0)
        : data_(data)
        , pos_(pos)
    {}

    std::uint8_t u8() { return std::uint8_t(*take(1)); }
    std::uint16_t u16() { return get<std::uint16_t>(); }
    std::uint32_t u32() { return get<std::uint32_t>(); }
    std::uint64_t u64() { return get<std::uint64_t>(); }
    QByteArray bytes(qsizetype n) { return QByteArray(take(n), n); }
    QString ucs2(qsizetype chars)
    {
        const char *p = take(chars * 2);
        QString s(chars, Qt::Uninitialized);
        std::memcpy(s.data(), p, std::size_t(chars) * 2);
        return s;
    }
    QString bVarchar() { return ucs2(u8()); }
    void skip(qsizetype n) { take(n); }
    qsizetype pos() const { return pos_; }
    void seek(qsizetype pos)
    {
        if (pos < 0 || pos > data_.size())
            throw ProtocolError("offset outside the message");
        pos_ = pos;
    }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }

private:
    template<typename T>
    T get()
    {
        T v;
        std::memcpy(&v, take(sizeof(T)), sizeof(T));
        return v;
    }
    // Comparing n with the bytes left, rather than pos_ + n with the size, keeps the sum from
    // overflowing; a negative n also throws.
    const char *take(qsizetype n)
    {
        if (n < 0 || n > data_.size() - pos_)
            throw ProtocolError("message shorter than its contents");
        const char *p = data_.constData() + pos_;
        pos_ += n;
        return p;
    }
    const QByteArray &data_;
    qsizetype pos_;
};

} // namespace sample
