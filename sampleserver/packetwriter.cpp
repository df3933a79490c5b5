/*
 * Buffers outgoing tokens in one packet of the negotiated size, leaving 8 header bytes that are
 * filled in only when the packet is sent. When the buffer is full, overflow sends it as a packet
 * that is not the last and then lets the session look for an attention. finish sends the last
 * packet of the message. begin resets the packet type and the packet counter for the next message.
 */
#include "packetwriter.h"

#include <sys/socket.h>

#include <cerrno>

namespace sample {

namespace {
constexpr int kHeader = 8;
}

PacketWriter::PacketWriter(int fd)
    : fd_(fd)
{
    // Packets are 4096 bytes until the login reply switches out_ to the negotiated size.
    setPacketSize(4096);
}

void PacketWriter::setPacketSize(int size)
{
    buf_.assign(std::size_t(size), 0);
    cur_ = buf_.data() + kHeader;
    end_ = buf_.data() + buf_.size();
}

void PacketWriter::begin(std::uint8_t type)
{
    type_ = type;
    packetId_ = 1;
    cur_ = buf_.data() + kHeader;
}

void PacketWriter::finish()
{
    send(true);
}

void PacketWriter::overflow()
{
    send(false);
    if (onPacketSent)
        onPacketSent();
}

void PacketWriter::send(bool last)
{
    // The length includes the header: 100 payload bytes give len 108, written high byte first into
    // bytes 2 and 3.
    const std::size_t len = std::size_t(cur_ - buf_.data());
    buf_[0] = type_;
    buf_[1] = last ? 1 : 0;
    buf_[2] = std::uint8_t(len >> 8);
    buf_[3] = std::uint8_t(len);
    buf_[4] = std::uint8_t(spid_ >> 8);
    buf_[5] = std::uint8_t(spid_);
    // The packet number wraps past 255 as a uint8_t and goes back to 1 with each begin.
    buf_[6] = packetId_++;
    buf_[7] = 0;
    std::size_t sent = 0;
    while (sent < len) {
        const ssize_t n = ::send(fd_, buf_.data() + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ConnectionClosed("client connection lost while sending");
        sent += std::size_t(n);
    }
    cur_ = buf_.data() + kHeader;
}

} // namespace sample
