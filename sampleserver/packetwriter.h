#pragma once
// The outgoing side of a session: tokens are written straight into a packet buffer of the
// negotiated size, and every full packet goes to the socket at once.

#include "tdsbytes.h"

#include <functional>

namespace sample {

// The client went away (or the server dropped it) while a response was being written.
struct ConnectionClosed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class PacketWriter : public Sink
{
public:
    explicit PacketWriter(int fd);

    void setPacketSize(int size);
    int packetSize() const { return int(buf_.size()); }
    void setSpid(quint16 spid) { spid_ = spid; }

    void begin(std::uint8_t type = 4); // starts a message (4: tabular result)
    void finish();                     // sends the last packet, marked end of message

    // Called after every packet that is not the last of its message (the session looks for
    // an attention there).
    std::function<void()> onPacketSent;

protected:
    void overflow() override;

private:
    void send(bool last);
    int fd_;
    quint16 spid_ = 0;
    std::uint8_t type_ = 4;
    std::uint8_t packetId_ = 1;
    std::vector<std::uint8_t> buf_;
};

} // namespace sample
