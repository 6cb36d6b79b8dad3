/*
 * Serves a register table as a Modbus slave through libmodbus, to one client at a time, and spoils
 * chosen replies on demand. Start prepares the link and must succeed before Serve, whose loop
 * receives requests, counts them and passes them to Handle. Handle leaves ordinary replies to
 * modbus_reply; bad echoes and false headers are built by SendReadReply and SendWriteEcho, which
 * both end in SendReply. The request counter places the fault window, and both ways of replying
 * use the same mapping, so a write with a false echo is still stored.
 */
#include "sim/slave_server.h"

#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

namespace {

// A steady clock, so a change of the system time cannot move the deadlines built on it.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int Word(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

// The checksum that ends an RTU frame, worked out bit by bit from the lowest bit up.
std::uint16_t Crc16(const std::uint8_t* data, int length) {
  std::uint16_t crc = 0xFFFF;
  for (int i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Sleeps in short steps so a stop request is seen.
void SleepMs(int ms, const volatile std::sig_atomic_t* stop) {
  const long long until = NowMs() + ms;
  while (NowMs() < until && !*stop) {
    // The time may run out between the two clock readings; a negative duration makes sleep_for
    // return at once.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::min<long long>(20, until - NowMs())));
  }
}

}  // namespace

SlaveServer::SlaveServer(SimOptions options, const std::vector<std::uint16_t>& image)
    : options_(std::move(options)) {
  // Holding registers only: no coils, discrete inputs or input registers.
  mapping_ = modbus_mapping_new(0, 0, kSimRegisterCount, 0);
  if (mapping_ == nullptr) return;  // Start reports it
  // A shorter image leaves the remaining registers at the 0 they are allocated with; a longer one
  // is cut off.
  for (int r = 0; r < kSimRegisterCount && r < static_cast<int>(image.size()); ++r) {
    mapping_->tab_registers[r] = image[static_cast<std::size_t>(r)];
  }
}

SlaveServer::~SlaveServer() {
  if (ctx_) {
    if (options_.transport == SimOptions::Transport::kPty) {
      modbus_set_socket(ctx_, -1);  // the pty is ours to close
    } else {
      modbus_close(ctx_);
    }
    modbus_free(ctx_);
  }
  if (listener_ != -1) close(listener_);
  ClosePty(pty_);
  modbus_mapping_free(mapping_);
}

// On failure, whatever was opened so far stays in the members for the destructor to release.
// `where` is set only on success.
bool SlaveServer::Start(std::string& where, std::string& error) {
  if (mapping_ == nullptr) {
    error = "cannot allocate the registers";
    return false;
  }
  if (IsTcp()) {
    if (!Listen(error)) return false;
    where = "tcp " + options_.bind + ":" + std::to_string(options_.port);
    return true;
  }
  std::string device = options_.device;
  if (options_.transport == SimOptions::Transport::kPty) {
    if (!OpenPty(pty_, error)) return false;
    device = pty_.path;
  }
  ctx_ = modbus_new_rtu(device.c_str(), options_.baud, options_.parity, options_.data_bits,
                        options_.stop_bits);
  if (ctx_ == nullptr || modbus_set_slave(ctx_, options_.slave) == -1) {
    error = "cannot set up RTU on " + device + ": " + modbus_strerror(errno);
    return false;
  }
  if (options_.transport == SimOptions::Transport::kPty) {
    // The context is handed the master side directly; modbus_connect would open the slave path,
    // which is the client's end.
    modbus_set_socket(ctx_, pty_.master);
    where = "pty " + pty_.path;
  } else {
    if (modbus_connect(ctx_) == -1) {
      error = "cannot open " + device + ": " + modbus_strerror(errno);
      return false;
    }
    where = "rtu " + device;
  }
  // With no request for 200 ms the receive call gives up, which lets Serve look at the stop flag
  // and its deadline.
  modbus_set_indication_timeout(ctx_, 0, 200000);
  return true;
}

bool SlaveServer::Listen(std::string& error) {
  ctx_ = modbus_new_tcp(options_.bind.c_str(), options_.port);
  if (ctx_ == nullptr) {
    error = "cannot set up TCP on " + options_.bind + ": " + modbus_strerror(errno);
    return false;
  }
  listener_ = modbus_tcp_listen(ctx_, 1);
  if (listener_ == -1) {
    error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.port) + ": " +
            modbus_strerror(errno);
    return false;
  }
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // For port 0 the system picks one, so the real number is read back for the line that Start
  // reports.
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    options_.port = ntohs(addr.sin_port);  // the same port again after a vanishing
  }
  modbus_set_indication_timeout(ctx_, 0, 200000);
  return true;
}

// False both when no client came within 200 ms and when the accept failed; Serve then goes round
// its loop and checks whether to stop.
bool SlaveServer::AcceptClient() {
  pollfd p{listener_, POLLIN, 0};
  if (poll(&p, 1, 200) <= 0) return false;
  if (modbus_tcp_accept(ctx_, &listener_) == -1) {
    // libmodbus closes the listener when an accept fails.
    if (listener_ == -1) Relisten();
    return false;
  }
  client_ = true;
  return true;
}

// Tries every 100 ms until listening works or a stop is requested. Listen makes a new context each
// time, so the old one is freed first. If a stop ends the loop there may be no listener, but then
// Serve ends as well.
void SlaveServer::Relisten() {
  if (listener_ != -1) close(listener_);
  listener_ = -1;
  std::string error;
  do {
    if (ctx_) modbus_free(ctx_);
    ctx_ = nullptr;
    if (Listen(error)) return;
    SleepMs(100, stop_);
  } while (!*stop_);
}

void SlaveServer::CloseClient() {
  const int s = modbus_get_socket(ctx_);
  if (s != -1) close(s);
  // Cleared so that the destructor does not close the same descriptor number again; the context
  // itself stays for the next accept.
  modbus_set_socket(ctx_, -1);
  client_ = false;
}

void SlaveServer::Serve(const volatile std::sig_atomic_t& stop) {
  stop_ = &stop;
  const long long deadline = options_.max_seconds > 0 ? NowMs() + options_.max_seconds * 1000LL : 0;
  std::uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
  while (!stop && (deadline == 0 || NowMs() < deadline)) {
    if (IsTcp() && !client_ && !AcceptClient()) continue;
    const int rc = modbus_receive(ctx_, req);
    if (rc == 0) continue;  // a frame for another slave
    if (rc == -1) {
      if (errno == ETIMEDOUT || errno == EINTR) continue;  // idle, or a truncated frame
      // A bad frame: TCP cannot find the next frame start, so the
      // connection goes; RTU drops what is on the line.
      std::cerr << "sim: bad request dropped: " << modbus_strerror(errno) << std::endl;
      // A client that hangs up also arrives here, as a connection reset, and closing our side lets
      // the loop accept the next one.
      if (IsTcp()) {
        CloseClient();
      } else {
        modbus_flush(ctx_);
      }
      continue;
    }
    // Counted before the faults are looked at, so unanswered requests take a number too, while bad
    // frames and those for another slave do not. From 3 with a count of 2 means requests 3 and 4.
    ++requests_;
    // The flag makes this happen once in a run, even if the window has no end. The request that
    // sets it off gets no reply.
    if (options_.faults.vanish_ms > 0 && !vanished_ && options_.faults.InWindow(requests_)) {
      vanished_ = true;
      Vanish();
      continue;
    }
    // During an RTU silence requests are still read and counted, so the fault window can run out
    // meanwhile.
    if (NowMs() < silent_until_ms_) continue;
    Handle(req, rc);
  }
}

void SlaveServer::Vanish() {
  std::cerr << "sim: request " << requests_ << ": link closed for " << options_.faults.vanish_ms
            << " ms" << std::endl;
  if (!IsTcp()) {
    silent_until_ms_ = NowMs() + options_.faults.vanish_ms;
    return;
  }
  // The listener goes as well, so that new connections are refused during the wait instead of
  // queueing up.
  CloseClient();
  close(listener_);
  listener_ = -1;
  SleepMs(options_.faults.vanish_ms, stop_);
  Relisten();
}

// Waits as long as the request and the reply together take on the wire. With 8 data bits, no
// parity and 1 stop bit a byte is 10 bits, so 8 + 9 bytes at 9600 baud make 17708 microseconds.
void SlaveServer::Pace(int request_length, int reply_length) const {
  if (!options_.pace || IsTcp()) return;
  const int bits = 1 + options_.data_bits + (options_.parity == 'N' ? 0 : 1) + options_.stop_bits;
  const long long us = 1000000LL * bits * (request_length + reply_length) / options_.baud;
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void SlaveServer::Handle(const std::uint8_t* req, int length) {
  // The header length is also the position of the function code: 1 for RTU, 7 for TCP. The address
  // follows at offset + 1 and the count or value at offset + 3.
  const int offset = modbus_get_header_length(ctx_);
  const int function = req[offset];
  // A request too short for an address gets -1, which fails both the good_write and the good_read
  // test below.
  const int address = length >= offset + 3 ? Word(req + offset + 1) : -1;
  const bool ranged = function == MODBUS_FC_READ_HOLDING_REGISTERS ||
                      function == MODBUS_FC_READ_INPUT_REGISTERS ||
                      function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
  const int count = ranged && length >= offset + 5 ? Word(req + offset + 3) : 1;
  const FaultSettings& f = options_.faults;
  const bool faulty = f.InWindow(requests_);
  // The order decides which fault wins: a drop beats all the others, a delay combines with
  // whatever follows, and an exception comes before a bad echo or a false header.
  if (faulty && f.drop) {
    std::cerr << "sim: request " << requests_ << " dropped" << std::endl;
    return;
  }
  if (faulty && f.delay_ms > 0) {
    std::cerr << "sim: request " << requests_ << " delayed " << f.delay_ms << " ms" << std::endl;
    SleepMs(f.delay_ms, stop_);
  }
  const int crc = IsTcp() ? 0 : 2;
  // Used for the pacing only. Over RTU a read of 3 registers gives 1 + 2 + 6 + 2 = 11 bytes, a
  // write echo 1 + 5 + 2 = 8.
  const int reply_length = function == MODBUS_FC_READ_HOLDING_REGISTERS
                               ? offset + 2 + 2 * count + crc
                               : offset + 5 + crc;
  Pace(length, reply_length);
  // The last register covered is address + count - 1: a read of 10 from 60 meets a fault at 69 but
  // not one at 70.
  if (faulty && f.exception_at >= 0 && address <= f.exception_at &&
      f.exception_at < address + count) {
    std::cerr << "sim: request " << requests_ << ": exception " << f.exception_code << std::endl;
    modbus_reply_exception(ctx_, req, static_cast<unsigned int>(f.exception_code));
    return;
  }
  const bool write =
      function == MODBUS_FC_WRITE_SINGLE_REGISTER || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
  // The hand-built replies index the mapping and the request directly, so range, count and frame
  // length must hold before they are used. A request that fails these tests is left to
  // modbus_reply.
  const bool good_write =
      write && address >= 0 && address + count <= kSimRegisterCount && count >= 1 &&
      count <= MODBUS_MAX_WRITE_REGISTERS &&
      (function == MODBUS_FC_WRITE_SINGLE_REGISTER || length >= offset + 6 + 2 * count);
  const bool good_read = function == MODBUS_FC_READ_HOLDING_REGISTERS && address >= 0 &&
                         count >= 1 && count <= MODBUS_MAX_READ_REGISTERS &&
                         address + count <= kSimRegisterCount;
  // With a false header set as well, this echo carries it too, because SendReply applies the
  // header settings itself.
  if (faulty && f.bad_echo && good_write) {
    SendWriteEcho(req, function, address, count, /*off_by=*/1);
    return;
  }
  if (faulty && f.FalseHeader() && (good_write || good_read)) {
    std::cerr << "sim: request " << requests_ << ": reply with a false header" << std::endl;
    if (good_write) {
      SendWriteEcho(req, function, address, count, /*off_by=*/0);
    } else {
      SendReadReply(req, address, count);
    }
    return;
  }
  modbus_reply(ctx_, req, length, mapping_);
}

// Relies on the good_read test in Handle: at most 125 registers, so the byte count, 250, fits its
// single byte and the buffer holds the reply.
void SlaveServer::SendReadReply(const std::uint8_t* req, int address, int count) {
  std::uint8_t pdu[2 + 2 * MODBUS_MAX_READ_REGISTERS];
  int n = 0;
  pdu[n++] = MODBUS_FC_READ_HOLDING_REGISTERS;
  pdu[n++] = static_cast<std::uint8_t>(2 * count);
  for (int i = 0; i < count; ++i) {
    const std::uint16_t value = mapping_->tab_registers[address + i];
    pdu[n++] = static_cast<std::uint8_t>(value >> 8);
    pdu[n++] = static_cast<std::uint8_t>(value & 0xFF);
  }
  SendReply(req, pdu, n);
}

// Stores the write as modbus_reply would and echoes it, with its value (or
// count) `off_by` off, like a slave that took something else than was sent.
void SlaveServer::SendWriteEcho(const std::uint8_t* req, int function, int address, int count,
                                int off_by) {
  const int offset = modbus_get_header_length(ctx_);
  int echoed;
  if (function == MODBUS_FC_WRITE_SINGLE_REGISTER) {
    const int value = Word(req + offset + 3);
    mapping_->tab_registers[address] = static_cast<std::uint16_t>(value);
    // The mask wraps a value of 65535 with one added to 0.
    echoed = (value + off_by) & 0xFFFF;
  } else {
    for (int i = 0; i < count; ++i) {
      // The values start after the function code, address, count and byte count, six bytes in all.
      mapping_->tab_registers[address + i] =
          static_cast<std::uint16_t>(Word(req + offset + 6 + 2 * i));
    }
    echoed = count + off_by;
  }
  const std::uint8_t pdu[] = {
      static_cast<std::uint8_t>(function), static_cast<std::uint8_t>(address >> 8),
      static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(echoed >> 8),
      static_cast<std::uint8_t>(echoed & 0xFF)};
  if (off_by != 0) {
    std::cerr << "sim: request " << requests_ << ": echo " << echoed << " sent" << std::endl;
  }
  SendReply(req, pdu, sizeof pdu);
}

void SlaveServer::SendReply(const std::uint8_t* req, const std::uint8_t* pdu, int length) {
  const FaultSettings& f = options_.faults;
  const bool tcp = IsTcp();
  const int header = tcp ? 7 : 1;
  const int unit_at = header - 1;
  std::uint8_t frame[7 + 2 + 2 * MODBUS_MAX_READ_REGISTERS + 2];
  if (tcp) {
    // 0 is the genuine Modbus protocol id as well as the setting's default, so an ordinary header
    // needs no case of its own.
    const int protocol = f.reply_protocol;
    // The length field counts the unit id and the PDU: 6 for a 5-byte write echo, or 9 with an
    // excess of 3, though no more bytes are sent.
    const int mbap_length = length + 1 + f.mbap_excess;
    const std::uint8_t mbap[] = {req[0],
                                 req[1],
                                 static_cast<std::uint8_t>(protocol >> 8),
                                 static_cast<std::uint8_t>(protocol & 0xFF),
                                 static_cast<std::uint8_t>(mbap_length >> 8),
                                 static_cast<std::uint8_t>(mbap_length & 0xFF),
                                 req[6]};
    std::memcpy(frame, mbap, sizeof mbap);
  } else {
    frame[0] = req[0];
  }
  // Put in before the checksum is worked out, so an RTU frame with a false slave id still has a
  // matching CRC.
  if (f.reply_unit >= 0) frame[unit_at] = static_cast<std::uint8_t>(f.reply_unit);
  std::memcpy(frame + header, pdu, static_cast<std::size_t>(length));
  int n = header + length;
  if (!tcp) {
    const std::uint16_t crc = Crc16(frame, n);
    // RTU sends the low byte of the CRC first, unlike the 16-bit fields of the PDU.
    frame[n++] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[n++] = static_cast<std::uint8_t>(crc >> 8);
  }
  const int s = modbus_get_socket(ctx_);
  if (tcp) {
    (void)!send(s, frame, static_cast<std::size_t>(n), MSG_NOSIGNAL);
  } else {
    (void)!write(s, frame, static_cast<std::size_t>(n));
  }
}
